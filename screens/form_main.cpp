/*
 * Drives the main chat list. FormMain mirrors the engine's chats position for position in a VList,
 * updates rows from chat events and builds each row when the list asks for it. A chat with no
 * readable message left is queued in unreadable_chats_ and removed in update, never while the list
 * is building or changing rows. get_items answers menu ids in two ways: it lists a submenu's items
 * and it runs a chosen action. layout_form builds the menu and message dialog anew on each skin
 * load, but makes the conversation, picker and templates screens only once.
 */
#include "screens/form_main.h"

#include "chat/chat_keys.h"
#include "chat/contact_directory.h"
#include "framework/application.h"
#include "framework/language_selection.h"
#include "framework/skin_selection.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/programs.h"
#include "platform/registry.h"
#include "screens/chat_item.h"
#include "screens/form_splash.h"

#include <algorithm>

namespace threadly {
namespace {

constexpr char16_t kNode[] = u"FormMain";
constexpr char16_t kRowNode[] = u"MenuElement";
constexpr char16_t kApplicationName[] = u"Threadly";
constexpr char16_t kRestorePrefix[] = u"Restore_";
// Must equal the length of kRestorePrefix, because get_items cuts this many characters off a
// restore id to get the backup path back.
constexpr std::size_t kRestorePrefixLength = 8;

bool starts_with(const std::u16string& text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

// Shorthand for a menu entry whose text stays empty unless one is given.
MenuItem item(std::u16string id, std::u16string text = {}) { return MenuItem(std::move(id), std::move(text)); }

}  // namespace

// Accepts only a plain file name of 1 to 255 characters. For example "index.htm" becomes
// "%app_path%/help/index.htm", while "../x" (leading dot), "a/b" (separator) or a name with a tab
// or DEL gives an empty string, which the caller treats as no document.
std::u16string help_document(const std::u16string& link) {
    if (link.empty() || link.front() == u'.' || link.size() > 255) return {};
    for (char16_t c : link)
        if (c == u'/' || c == u'\\' || c < u' ' || c == 0x7F) return {};
    return u"%app_path%/help/" + link;
}

// Registers with the engine only after layout_form, so chat events arrive only once the list is
// bound.
FormMain::FormMain(Properties& properties, ChatEngine& engine)
    : SkinReloadListener(properties), properties_(properties), engine_(engine), reload_(properties) {
    layout_form();
    engine_.add_listener(this);
}

// Unregisters from the engine first, then asks the application to close every owned screen and
// this form before the members holding them are destroyed.
FormMain::~FormMain() {
    engine_.remove_listener(this);
    if (Application* app = Application::instance()) {
        if (menu_) app->close_form(menu_.get(), false);
        if (message_) app->close_form(message_.get(), false);
        for (Form* form : {static_cast<Form*>(conversation_.get()), static_cast<Form*>(contact_picker_.get()),
                           static_cast<Form*>(templates_.get())})
            if (form) app->close_form(form, false);
        app->close_form(this, false);
    }
}

// Runs at construction and on every skin reload; the part pointers are bound again each time into
// the freshly loaded tree.
void FormMain::layout_form() {
    load_form(properties_, kNode);
    new_ = &bind_as<Button>(u"btnNew");
    menu_button_ = &bind_as<Button>(u"btnMenu");
    list_ = &bind_as<VList>(u"list");
    empty_ = find_by_id(u"empty");
    new_->set_listener(this);
    menu_button_->set_listener(this);
    list_->set_provider(this);
    list_->set_scale(properties_.scale());
    // The owned screens load themselves anew from the current skin.
    Application* app = Application::instance();
    // The old menu and message dialog are closed in the application before the assignments below
    // destroy them.
    if (app && menu_) app->close_form(menu_.get(), false);
    if (app && message_) app->close_form(message_.get(), false);
    menu_ = std::make_unique<Menu>(properties_, static_cast<MenuProvider*>(this), kRowNode, u"Menu");
    message_ = std::make_unique<MessageDialog>(properties_, u"FormMessage", nullptr);
    // The screens it opens reload themselves on a switch (they keep the chat shown and
    // the picker's mode), so they are made once.
    if (!conversation_) conversation_ = std::make_unique<FormChat>(properties_, engine_, static_cast<FormChatListener*>(this));
    if (!contact_picker_) contact_picker_ = std::make_unique<FormContacts>(properties_, static_cast<ContactPickerListener*>(this));
    if (!templates_) templates_ = std::make_unique<FormTemplates>(properties_, static_cast<TemplatesListener*>(this));
    // The row count starts equal to the engine's chat count, and from then on on_chat_event keeps
    // the two in step.
    list_->set_count(static_cast<std::int32_t>(engine_.chats.size()));
}

void FormMain::on_reload_skin(Properties&) { layout_form(); }

void FormMain::update(double dt) {
    if (!unreadable_chats_.empty()) {
        // The queue is taken out and emptied first, so any key queued while these chats are
        // removed waits for the next update.
        const std::vector<std::u16string> keys = std::move(unreadable_chats_);
        unreadable_chats_.clear();
        for (const std::u16string& key : keys) {
            log() << u"FormMain: no readable message left in " << key << u"\n";
            engine_.remove_chat(key);
        }
    }
    // A phone without a single chat says so instead of showing an empty page.
    if (empty_ && empty_->visible() != engine_.chats.empty()) empty_->set_visible(engine_.chats.empty());
    Form::update(dt);
}

// ---- The list ---------------------------------------------------------------------

void FormMain::on_chat_event(const ChatEvent& event) {
    switch (event.kind) {
        case ChatInserted:
            // The list inserts a row at the same index as the engine did and scrolls to it.
            list_->insert_item(event.index);
            list_->ensure_visible(event.index);
            break;
        case ChatChanged:
            log() << u"FormMain::on_document_refresh:" << event.index << u"\n";
            list_->refresh_item(event.index);
            break;
        case ChatRemoved: list_->remove_item(event.index); break;
        case MessageRemoved: {
            // The event names the chat by pointer, so its row index is found by searching the
            // engine's list; a chat no longer there has no row to refresh.
            const auto at = std::find_if(engine_.chats.begin(), engine_.chats.end(),
                                         [&](const std::unique_ptr<Chat>& chat) { return chat.get() == event.chat; });
            if (at == engine_.chats.end()) break;
            list_->refresh_item(static_cast<std::int32_t>(at - engine_.chats.begin()));
            // Its last message gone, the chat leaves the list once the pass is over.
            if ((*at)->messages.empty() && !is_new_chat(**at)) forget_chat((*at)->key);
            break;
        }
        default: break;  // MessageAdded: a chat that gets a message moves to the top by removal and insertion
    }
}

std::unique_ptr<VListItem> FormMain::create_item(VList&, std::int32_t index) {
    // An index outside the engine's list yields no row.
    if (index < 0 || static_cast<std::size_t>(index) >= engine_.chats.size()) return nullptr;
    Chat& chat = *engine_.chats[static_cast<std::size_t>(index)];
    // The row shows the last message the store can still give; messages deleted behind
    // the program's back leave the chat.
    while (!chat.messages.empty() && !engine_.read_message_if_needed(chat.messages.back())) chat.messages.pop_back();
    if (chat.messages.empty() && !is_new_chat(chat)) {
        // The conversation just opened for a new correspondent keeps its row while it is
        // empty; any other chat whose every message is gone leaves, once the list is done.
        forget_chat(chat.key);
        return nullptr;
    }
    return std::make_unique<ChatItem>(properties_, engine_);
}

bool FormMain::is_new_chat(const Chat& chat) const {
    // An empty new_chat_key_ matches nothing, so once on_chat_closed clears it no chat is kept for
    // being new.
    return !new_chat_key_.empty() && keys_match(chat.key, new_chat_key_);
}

void FormMain::forget_chat(const std::u16string& key) {
    // A duplicate key is ignored, so a chat found empty several times is queued once.
    if (std::find(unreadable_chats_.begin(), unreadable_chats_.end(), key) == unreadable_chats_.end())
        unreadable_chats_.push_back(key);
}

void FormMain::on_item_activated(VList&, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= engine_.chats.size()) return;
    // Takes the same path as a picked contact, using the entry made from the chat.
    open_conversation(entry_from_chat(*engine_.chats[static_cast<std::size_t>(index)]));
}

void FormMain::open_conversation(const DirectoryEntry& entry) {
    // Without a key no chat can be found or made, so the request is logged and dropped.
    if (entry.key.empty()) {
        log() << u"FormMain::open_conversation: no chat for \"" << entry.number << u"\"\n";
        return;
    }
    engine_.find_or_add_entry(entry);
    // find_chat returns chats.size() when no chat has the key, which is the not-found case below.
    std::size_t position = engine_.find_chat(entry.key);
    if (position == engine_.chats.size()) {
        // The new chat goes to index 0 in the engine and in the list alike, and its key is
        // remembered so its empty row survives create_item.
        engine_.insert_chat_at_top(chat_from_entry(entry));
        new_chat_key_ = entry.key;
        position = 0;
        list_->insert_item(0);
        list_->scroll_to(0);
    } else {
        Chat& chat = *engine_.chats[position];
        // Runs only when something is unread: each unread message is marked read in the store and
        // in its flags, then the unread total is saved.
        if (chat.unread_count != 0) {
            chat.unread_count = 0;
            for (Message& message : chat.messages) {
                if (!message.unread()) continue;
                engine_.store().set_sms_read(message, true);
                message.flags |= kMessageFlagRead;
            }
            engine_.save_unread_total();
        }
        if (chat.name.empty() && !entry.name.empty()) chat.name = entry.name;
        engine_.save_cache();
        list_->refresh_item(static_cast<std::int32_t>(position));
    }
    // The engine's selection is matched to the entry's key, then the chat at its final position is
    // shown.
    engine_.select_matching(entry.key);
    show_conversation(*engine_.chats[position]);
}

// ---- Buttons and the menu -----------------------------------------------------------------

void FormMain::on_click(Button& button, const ButtonEvent&) {
    // The menu then asks get_items for the "MainMenu" entries.
    if (&button == new_) open_contact_picker();
    else if (&button == menu_button_) menu_->open(u"MainMenu", u"", true);
}

void FormMain::open_contact_picker() {
    // The contacts application may have changed how names are written.
    engine_.refresh_name_order();
    engine_.sort_directory(false);
    show_contact_picker();
}

// Called both to fill a submenu ("MainMenu" and "Options" add items) and when an entry is chosen
// (the action ids add nothing).
void FormMain::get_items(Menu&, const std::u16string& id, const std::u16string&, std::vector<MenuItem>& items) {
    Application* app = Application::instance();
    if (id == u"MainMenu") {
        // The first main menu entry is the four-button row, drawn from its own skin node.
        MenuItem buttons = item(Menu::kFourButtonsId);
        buttons.node = u"MenuElement4Buttons";
        items.push_back(std::move(buttons));
        MenuItem alerts = item(u"Alerts");
        // The check mark mirrors alerts_enabled: 1 when on, 0 when off.
        alerts.checked = engine_.alerts_enabled ? 1 : 0;
        items.push_back(std::move(alerts));
        items.push_back(item(u"Templates"));
        items.push_back(item(u"Options"));
        items.push_back(item(u"Cancel"));
    } else if (id == u"Options") {
        items.push_back(item(u"Backup"));
        const std::u16string found = engine_.find_backup();
        // Offered only when the engine finds a backup; its path travels in the id after
        // kRestorePrefix, and the entry shows the translated "Restore".
        if (!found.empty()) items.push_back(item(kRestorePrefix + found, properties_.translate(u"Restore")));
        if (has_several_languages()) items.push_back(item(u"Language"));
        if (has_several_skins()) items.push_back(item(u"Skin"));
        items.push_back(item(u"Cancel"));
    } else if (id == u"Backup") {
        backup();
    } else if (starts_with(id, kRestorePrefix)) {
        // For example, "Restore_" followed by a path gives back exactly that path.
        restore(id.substr(kRestorePrefixLength));
    } else if (id == u"Help") {
        const std::u16string document = help_document(properties_.translate(u"Help_link"));
        if (document.empty()) {
            log() << u"FormMain: no plain help document name in \"Help_link\"\n";
        } else {
            // The application is suspended before the help document is handed to execute_file.
            if (app) app->suspend();
            execute_file(document, u"");
        }
    } else if (id == u"Minimize") {
        if (app) app->minimize();
    } else if (id == u"Exit") {
        if (app) app->quit();
    } else if (id == u"Alerts") {
        toggle_alerts();
    } else if (id == u"Templates") {
        show_templates();
    }
    // The language and skin submenus answer their own ids.
    bool switched = false;
    // Tested after the chain above, so the language and skin ids and their "#" sub-ids reach these
    // helpers; a switch shows the reload screen.
    if (id == u"Language" || starts_with(id, u"Language#"))
        switched = language_menu(properties_, kApplicationName, id, items, kRowNode);
    else if (id == u"Skin" || starts_with(id, u"Skin#"))
        switched = skin_menu(properties_, kApplicationName, id, items, kRowNode);
    if (switched) reload_.show();
}

void FormMain::toggle_alerts() {
    engine_.alerts_enabled = !engine_.alerts_enabled;
    // The new state is written to the registry at once, as 1 or 0.
    reg_write_dword(kThreadlyKey, u"Alerts", engine_.alerts_enabled ? 1 : 0);
}

void FormMain::backup() {
    const ChatEngine::BackupOutcome outcome = engine_.backup();
    // A backup that did not reach the disk says so, with where it was to go.
    const std::u16string key = outcome.saved ? u"MessagesSaved" : u"BackupFailed";
    // The message ends with the target path on its own line.
    show_message(properties_.translate(key) + u"\n" + phone_path(outcome.path));
}

void FormMain::restore(const std::u16string& path) {
    // The splash covers the restore and is closed and destroyed before any failure message
    // appears.
    std::unique_ptr<FormSplash> splash = show_splash();
    const bool restored = engine_.restore(path);
    if (Application* app = Application::instance()) app->close_form(splash.get(), false);
    splash.reset();
    // The store is untouched when the restore fails.
    if (!restored) show_message(properties_.translate(u"RestoreFailed") + u"\n" + phone_path(path));
}

void FormMain::show_message(const std::u16string& text) {
    message_->set_texts(u"", text);
    if (Application* app = Application::instance()) {
        // Closed first, so the dialog is shown again on top even if it was already open.
        app->close_form(message_.get(), false);
        app->show_form(message_.get(), true, true);
    }
}

}  // namespace threadly
