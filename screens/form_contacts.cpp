/*
 * Runs the contact picker: open_contact_picker re-reads the name order, sorts the engine's
 * directory and shows the form, and refresh filters that directory by the field's text into
 * filtered_, a list of directory indices. The list rows, the ruler and the clicks all reach
 * entries through entry_at. In single mode a click hands the owner a copy of the entry and closes
 * the picker; in multiple mode it flips the entry's selected flag, and closing reports the chosen
 * set. update fills the list again whenever the directory's revision differs from shown_revision_.
 */
#include "screens/form_contacts.h"

#include "chat/chat_engine.h"
#include "chat/chat_keys.h"
#include "framework/application.h"
#include "platform/letter_case.h"
#include "platform/registry.h"
#include "skin/elements/text_element.h"

#include <algorithm>

namespace threadly {
namespace {

// Typing is over once the picker acts on a click: the screen goes back to
// full-screen drawing without the native control.
void end_text_entry() {
    // Focus is dropped only when some edit holds it, so a click with no typing going on leaves the
    // application's focus untouched.
    if (Application* app = Application::instance(); app && app->focused_edit()) app->set_edit_focus(nullptr, false);
}

void close(Form& form) {
    end_text_entry();
    if (Application* app = Application::instance()) app->close_form(&form, true);
}

// The text without its last character (a surrogate pair as one).
std::u16string without_last(std::u16string text) {
    if (text.empty()) return text;
    text.pop_back();
    // After the last unit is popped, a high surrogate left at the end means that unit was the low
    // half of a pair, so the high half goes too. For u"a" followed by U+1F600 (0xD83D 0xDE00) the
    // result is u"a".
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
    return text;
}

}  // namespace

FormContacts::FormContacts(Properties& properties, ContactPickerListener* owner)
    : SkinReloadListener(properties), owner_(owner) {
    layout_form();
}

FormContacts::~FormContacts() {
    // The destroyed picker is taken off the form stack, without animation.
    if (Application* app = Application::instance()) app->close_form(this, false);
}

void FormContacts::layout_form() {
    Properties& skin = *properties();
    load_form(skin, kNode);
    title_ = &bind_as<TextElement>(u"title");
    list_ = &bind_as<VList>(u"list");
    label_edit_ = &bind_as<LabelEdit>(u"edit");
    edit_ = label_edit_->edit();
    close_ = &bind_as<Button>(u"btnClose");
    write_ = &bind_as<Button>(u"btnWrite");
    add_ = &bind_as<Button>(u"btnAdd");
    hint_ = &bind(u"hint");
    hint_text_ = &hint_->bind_as<TextElement>(u"#text");
    colors_ = ContactItemColors::from_skin(skin);

    for (Button* button : {close_, write_, add_}) button->set_listener(this);
    label_edit_->set_listener(this);
    list_->set_provider(this);
    list_->set_scale(skin.scale());
    ruler_.attach(*this, skin);
    // The action buttons and the hint start hidden; on_text_changed and the ruler show them when
    // they apply.
    write_->set_visible(false);
    add_->set_visible(false);
    hint_->set_visible(false);
    refresh();
}

void FormContacts::on_reload_skin(Properties&) {
    // layout_form loads the form anew, which empties the field, so the typed text is kept and put
    // back. mode_ is not touched by the reload.
    const std::u16string typed = edit_->get_text();
    layout_form();
    edit_->set_text(typed);
}

void FormContacts::open_contact_picker(bool multiple) {
    if (ChatEngine* engine = chat_engine()) {
        // "Sorting" belongs to the sibling contacts application: a change there renames
        // every contact, so the directory is loaded again in the new order.
        std::uint32_t order = static_cast<std::uint32_t>(engine->name_order);
        // order starts from the engine's value, so a read that leaves it unchanged causes no
        // reload.
        reg_read_dword(kNameOrderKey, kNameOrderValue, order);
        if (static_cast<std::int32_t>(order) != engine->name_order) {
            engine->name_order = static_cast<std::int32_t>(order);
            engine->clear_directory();
            engine->load_contacts();
        }
        engine->sort_directory(multiple);
    }
    set_mode(multiple);
    if (Application* app = Application::instance()) app->show_form(this, false, true);
}

void FormContacts::set_mode(bool multiple) {
    mode_ = multiple ? 1 : 0;
    edit_->set_text(u"");
    // action_button depends on mode_, so it is hidden only after mode_ is set.
    action_button().set_visible(false);
    refresh();
}

void FormContacts::refresh() {
    ChatEngine* engine = chat_engine();
    filter_ = ContactFilter(edit_->get_text());
    // Without an engine the picker filters an empty directory and shows an empty list.
    static const ContactDirectory kNoDirectory;
    const ContactDirectory& directory = engine ? engine->directory : kNoDirectory;
    filtered_ = filter_directory(directory, filter_);
    // The conversation's own number as written there ("+49 170 ..."), keyed the way
    // the directory keys its entries.
    own_key_.clear();
    if (engine && !engine->recipient_filter.empty())
        own_key_ = entry_from_number(u"", engine->recipient_filter, u"", -1).key;
    list_->set_count(static_cast<std::int32_t>(filtered_.size()));
    title_->set_text(properties()->translate(multiple() ? u"Recipients" : u"Recipient"));
    // Only the other mode's button is hidden here; the mode's own action button keeps what
    // on_text_changed or set_mode gave it.
    Button& other = multiple() ? *write_ : *add_;
    other.set_visible(false);
    hint_->set_visible(false);
    ruler_.set_letters(ruler_initials(directory, filtered_));
    shown_revision_ = directory.revision();
}

void FormContacts::update(double dt) {
    ChatEngine* engine = chat_engine();
    if (engine && engine->directory.revision() != shown_revision_) {
        // The index of the first shown row is kept so the refilled list scrolls back there,
        // clamped to the new end: with top 40 and 30 entries left, it scrolls to 29. A list at its
        // top (0) is left alone.
        const std::int32_t top = list_->items().empty() ? 0 : list_->items().front()->index();
        engine->sort_directory(multiple());
        refresh();
        if (top > 0 && list_->count() > 0) list_->scroll_to(std::min(top, list_->count() - 1));
    }
    Form::update(dt);
}

const DirectoryEntry* FormContacts::entry_at(std::int32_t index) const {
    const ChatEngine* engine = chat_engine();
    if (!engine || index < 0 || static_cast<std::size_t>(index) >= filtered_.size()) return nullptr;
    // filtered_ holds directory positions; one past the directory's size (the directory shrank
    // before the next refresh) gives null.
    const std::uint32_t at = filtered_[static_cast<std::size_t>(index)];
    return at < engine->directory.size() ? &engine->directory[at] : nullptr;
}

bool FormContacts::is_own_number(const DirectoryEntry& entry) const {
    return !own_key_.empty() && !entry.key.empty() && keys_match(entry.key, own_key_);
}

bool FormContacts::contact_row(std::int32_t index, ContactRow& row) const {
    const DirectoryEntry* entry = entry_at(index);
    if (!entry) return false;
    const DirectoryEntry* above = entry_at(index - 1);
    row.entry = entry;
    row.multiple = multiple();
    // A row repeats the one above when both belong to the same contact (one contact with several
    // numbers); entries without a contact (-1) never count as repeated.
    row.repeated = above && entry->contact_oid != -1 && above->contact_oid == entry->contact_oid;
    row.active = multiple() && is_own_number(*entry);
    row.filter = &filter_;
    row.colors = colors_;
    return true;
}

std::unique_ptr<VListItem> FormContacts::create_item(VList&, std::int32_t index) {
    if (!entry_at(index)) return nullptr;
    // The item reads its row through contact_row, with the picker as its source.
    return std::make_unique<ContactItem>(*properties(), static_cast<const ContactRowSource&>(*this));
}

void FormContacts::on_item_activated(VList& list, std::int32_t index) {
    const DirectoryEntry* entry = entry_at(index);
    ChatEngine* engine = chat_engine();
    if (!entry || !engine) return;
    if (multiple()) {
        // The conversation's own number stays a recipient.
        if (is_own_number(*entry)) return;
        // The flag is set on the directory position from filtered_, not on the list index.
        engine->directory.set_selected(filtered_[static_cast<std::size_t>(index)], !entry->selected);
        list.refresh_item(index);
        return;
    }
    // The entry is copied, so what the owner gets does not point into the directory.
    const DirectoryEntry picked = *entry;
    if (owner_) owner_->on_contact_picked(*this, picked);
    close(*this);
}

void FormContacts::write_typed_number() {
    const std::u16string typed = edit_->get_text();
    if (typed.empty() || !is_typed_number(typed)) return;
    const DirectoryEntry entry = entry_for_typed_number(typed);
    if (!multiple()) {
        if (owner_) owner_->on_contact_picked(*this, entry);
        close(*this);
        return;
    }
    if (ChatEngine* engine = chat_engine()) {
        // In multiple mode the typed number is found or added in the directory, ticked, and the
        // directory is sorted again so it moves among the selected entries.
        const std::size_t at = engine->find_or_add_entry(entry);
        engine->directory.set_selected(at, true);
        engine->sort_directory(true);
    }
    end_text_entry();
    edit_->set_text(u"");
    action_button().set_visible(false);
    refresh();
}

void FormContacts::close_picker() {
    if (ChatEngine* engine = chat_engine()) {
        // Leaving the picker drops any forwarded or inserted text the engine still holds.
        engine->pending_text.clear();
        engine->pending_insert.clear();
    }
    // Only multiple mode reports on closing; single mode closes without telling the owner.
    if (multiple() && owner_) owner_->on_recipients_chosen(*this);
    close(*this);
}

void FormContacts::on_click(Button& button, const ButtonEvent&) {
    if (&button == close_) close_picker();
    else if (&button == &action_button()) write_typed_number();
}

void FormContacts::on_text_changed(Edit&) {
    refresh();
    // The action button shows only while the field's text reads as a typed number.
    action_button().set_visible(is_typed_number(edit_->get_text()));
}

bool FormContacts::on_char(std::u16string_view text) {
    // While the native control is over the field it takes the typing itself.
    if (edit_->has_focus()) return Form::on_char(text);
    edit_->set_text(edit_->get_text() + std::u16string(text));
    return true;
}

bool FormContacts::on_key(const KeyEvent& event) {
    if (event.code == KEY_BACKSPACE && !edit_->has_focus() && !edit_->get_text().empty()) {
        // Both the press and the release are consumed, but only the press removes a character.
        // With an empty field the key goes to the form.
        if (event.pressed) edit_->set_text(without_last(edit_->get_text()));
        return true;
    }
    return Form::on_key(event);
}

void FormContacts::on_ruler_letter(AlphabetRuler&, const RulerEvent& event) {
    // The hint stays up only while the ruler is held and not cancelled.
    hint_->set_visible(event.pressed && !event.cancelled);
    hint_text_->set_text(event.letter);
    if (!event.pressed || event.cancelled) return;
    const ChatEngine* engine = chat_engine();
    if (!engine || event.letter.empty()) return;
    for (std::size_t i = 0; i < filtered_.size(); ++i) {
        // The first filtered entry whose upper-cased display text starts with the letter is
        // scrolled to; with no match the list stays where it is.
        const std::u16string shown = upper_case(display_text(engine->directory[filtered_[i]]));
        if (shown.starts_with(event.letter)) {
            list_->scroll_to(static_cast<std::int32_t>(i));
            return;
        }
    }
}

}  // namespace threadly
