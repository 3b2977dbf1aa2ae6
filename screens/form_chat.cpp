/*
 * Shows one chat as a list of message rows, with an editor, a copy line naming the other selected
 * recipients, and a scroll bar it positions itself. The form registers with the ChatEngine and
 * follows its events: added and removed messages update the list and the selected index. A removed
 * chat leaves the shown one detached until its next message shows it was moved, or the form
 * closes. Most entry points first call settle_detached, which closes the form when a detachment
 * still stands. layout_form builds everything from the skin and runs again on each skin reload.
 */
#include "screens/form_chat.h"

#include "chat/chat_engine.h"
#include "device/screen/window_system.h"
#include "framework/application.h"
#include "platform/log.h"
#include "screens/link_dialog.h"
#include "screens/message_dialog.h"
#include "screens/sms_counter.h"
#include "screens/sms_item.h"
#include "skin/elements/text_element.h"
#include "skin/text/smiley_table.h"

#include <algorithm>
#include <cmath>

namespace threadly {
namespace {

Application* shell() { return Application::instance(); }

bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

FormChat::FormChat(Properties& properties, ChatEngine& engine, FormChatListener* listener)
    : SkinReloadListener(properties),
      properties_(properties),
      engine_(engine),
      listener_(listener),
      smileys_(&SmileyTable::instance()) {
    layout_form();
    engine_.add_listener(this);
}

FormChat::~FormChat() {
    engine_.remove_listener(this);
    // The dialogs and the menu leave the form stack with their destructors.
    if (Application* app = shell()) app->close_form(this, false);
}

void FormChat::layout_form() {
    // The forms built from the previous skin go first: their elements hold its fonts.
    message_dialog_.reset();
    link_dialog_.reset();
    menu_.reset();
    load_form(properties_, u"FormChat");
    title_ = find_as<TextElement>(u"title");
    type_ = find_as<TextElement>(u"type");
    symbols_ = find_as<TextElement>(u"symbols");
    list_ = &bind_as<VList>(u"list");
    edit_ = &bind_as<Edit>(u"edit");
    close_ = &bind_as<Button>(u"btnClose");
    title_button_ = &bind_as<Button>(u"btnTitle");
    copy_ = &bind_as<Button>(u"btnCopy");
    menu_button_ = &bind_as<Button>(u"btnMenu");
    send_ = &bind_as<Button>(u"btnSend");
    list_offset_ = &bind(u"list_offset");
    scroll_ = &bind(u"scroll");
    scroll_button_ = &scroll_->bind_as<Button>(u"scroll_button");
    scroll_indicator_ = &scroll_->bind(u"scroll_indicator");

    // scroll_button_ belongs to the scroll part but also reports here, so on_drag must tell it
    // apart from the other buttons.
    for (Button* button : {close_, title_button_, copy_, menu_button_, send_, scroll_button_})
        button->set_listener(this);
    edit_->set_listener(this);
    list_->set_scale(properties_.scale());
    list_->set_provider(this);

    // The menu and link dialog are rebuilt on every layout. The message dialog exists only when
    // the skin has "FormMessage", so message_dialog_ may stay null.
    menu_ = std::make_unique<Menu>(properties_, static_cast<MenuProvider*>(this));
    link_dialog_ = std::make_unique<LinkDialog>(properties_, static_cast<ButtonListener*>(this));
    if (properties_.find_node(u"FormMessage"))
        message_dialog_ = std::make_unique<MessageDialog>(properties_, u"FormMessage", nullptr);
}

void FormChat::on_reload_skin(Properties&) {
    layout_form();
    // After a reload the editor is a fresh element, so the chat's draft is put back and the list
    // is filled again.
    if (settle_detached()) {
        set_editor_text(chat_->draft_text);
        refresh();
    }
}

void FormChat::set_chat(Chat* chat) {
    chat_ = chat;
    detached_ = false;
    // listed_ records whether the chat is in the engine's list now, so a later ChatRemoved can
    // tell that this chat went.
    listed_ = chat && chat_listed();
    shown_key_ = chat ? chat->key : std::u16string();
    selected_ = -1;
    selected_id_ = entry_id();
    scroll_request_ = -1.0;
    take_editor_text();
    refresh();
}

void FormChat::take_editor_text() {
    if (!settle_detached()) return;
    // A full pending text replaces the draft, and a pending insert is appended to it. Both are
    // then cleared, so each applies only once.
    if (!engine_.pending_text.empty()) {
        set_editor_text(engine_.pending_text);
    } else if (!engine_.pending_insert.empty()) {
        // Appended to the chat's own text: the editor may still hold another chat's.
        set_editor_text(chat_->draft_text + engine_.pending_insert);
    } else {
        set_editor_text(chat_->draft_text);
    }
    engine_.pending_text.clear();
    engine_.pending_insert.clear();
}

void FormChat::set_editor_text(const std::u16string& text) {
    edit_->set_text(text);
    caret_to_end();
    refresh_counter();
}

void FormChat::caret_to_end() {
    Application* app = shell();
    if (!app || !edit_->has_focus() || !app->edit_control()) return;
    const std::size_t length = edit_->get_text().size();
    // Setting start and end both to the text length gives a collapsed caret after the last
    // character. This happens only when the form's edit has focus and the application has a native
    // edit control.
    device::send_message(app->edit_control(), device::EM_SETSEL, length, static_cast<std::intptr_t>(length));
}

void FormChat::refresh_title() {
    if (!chat_) return;
    if (title_) title_->set_text(chat_->name.empty() ? chat_->number : chat_->name);
    if (type_) {
        type_->set_text(chat_->label);
        type_->set_visible(!chat_->label.empty());
    }
}

void FormChat::refresh() {
    if (!settle_detached()) return;
    refresh_title();
    const auto count = static_cast<std::int32_t>(chat_->messages.size());
    list_->set_count(count);
    // The list starts at the last message, brought down to the bottom margin once the
    // list has its size; earlier messages appear above it.
    list_->scroll_to(count > 0 ? count - 1 : 0);
    to_end_ = count > 0;
    settle_to_end();
    refresh_copy_line();
}

void FormChat::settle_to_end() {
    // Nothing happens until the list has a height and rows. to_end_ stays set until then, so the
    // next update tries again.
    if (!to_end_ || list_->size().height <= 0 || list_->count() == 0) return;
    to_end_ = false;
    // A list that shrank has let its last rows go: it starts again from the last one.
    if (list_->after() != list_->count()) list_->scroll_to(list_->count() - 1);
    if (list_->after() != list_->count()) return;  // held by the stylus
    // The last rows end at the bottom margin; the rows above them are made as they come
    // into view. A chat shorter than the list starts at the top margin at once, rather
    // than sliding up there.
    list_->set_scroll_position(list_->size().height - list_->bottom_margin() - list_->content_height());
    if (list_->over_top() > 0) list_->set_scroll_position(list_->top_margin());
}

void FormChat::refresh_copy_line() {
    copy_line_.clear();
    for (const DirectoryEntry& entry : engine_.selected_entries()) {
        if (chat() && keys_match(entry.key, chat_->key)) continue;
        // Entries are joined with "; ". Each shows its number when it has no name, otherwise its
        // name followed by its label when it has one, as in "Berta mobile; 0123".
        if (!copy_line_.empty()) copy_line_ += u"; ";
        if (entry.name.empty()) copy_line_ += entry.number;
        else copy_line_ += entry.label.empty() ? entry.name : entry.name + u" " + entry.label;
    }
    copy_->set_text_for_id(u"#text", properties_.translate(u"Copy") + u": " + copy_line_);
    copy_->set_visible(!copy_line_.empty());
}

void FormChat::refresh_counter() {
    const std::u16string text = edit_->get_text();
    if (symbols_) symbols_->set_text(counter_text(count_sms(text), properties_.translate(u"SMS")));
    // Every editor change is written straight into the shown chat's draft, which is how the draft
    // survives a switch of chats.
    if (chat()) chat_->draft_text = text;
}

void FormChat::on_text_changed(Edit&) { refresh_counter(); }

bool FormChat::on_stack() const {
    const Application* app = shell();
    if (!app) return false;
    for (std::size_t i = 0; i < app->form_count(); ++i)
        if (app->form_at(i) == this) return true;
    return false;
}

// ---- The engine's events ---------------------------------------------------------

bool FormChat::chat_listed() const {
    return std::any_of(engine_.chats.begin(), engine_.chats.end(),
                       [this](const std::unique_ptr<Chat>& c) { return c.get() == chat_; });
}

bool FormChat::settle_detached() {
    // A detachment that no event has cleared closes the form here. update calls this every frame,
    // so it lasts at most until the next update.
    if (detached_) chat_gone();
    return chat_ != nullptr;
}

void FormChat::on_chat_event(const ChatEvent& event) {
    if (!chat_) return;
    if (detached_) {
        // Only the chat's own next message shows that it was moved, not removed.
        if (event.kind == MessageAdded && event.chat == chat_ && event.chat->key == shown_key_) {
            detached_ = false;
        } else {
            chat_gone();
            return;
        }
    }
    if (event.kind == ChatRemoved || event.kind == ChatInserted) {
        // These events name no chat: whether the shown one went is seen in the list.
        const bool listed = chat_listed();
        // Only a chat that was listed and no longer is counts as detached. ChatInserted just
        // updates listed_.
        if (event.kind == ChatRemoved && listed_ && !listed) detached_ = true;
        listed_ = listed;
        return;
    }
    if (event.chat != chat_) return;
    switch (event.kind) {
    case ChatChanged:
        log() << u"FormChat :" << chat_->name << u" " << chat_->number << u"\n";
        refresh();
        break;
    case MessageAdded:
        // Shifting the selected index keeps it on the same message when one is inserted at or
        // before it.
        if (selected_ >= event.index) ++selected_;
        list_->insert_item(event.index);
        list_->scroll_to(event.index);
        // Only a message appended at the end pulls the view down to it.
        to_end_ = event.index + 1 == list_->count();
        settle_to_end();
        refresh_title();
        // Messages are marked read only while the form is somewhere on the stack.
        if (chat_->unread_count > 0 && on_stack()) mark_chat_read();
        break;
    case MessageRemoved:
        // Removing the selected message clears the selection, and removals before it shift it down
        // by one.
        if (selected_ == event.index) selected_ = -1;
        else if (selected_ > event.index) --selected_;
        list_->remove_item(event.index);
        // The next message may now be the first of its day.
        list_->refresh_item(event.index);
        break;
    default:
        break;
    }
}

void FormChat::mark_chat_read() {
    for (Message& m : chat_->messages) {
        if (!m.incoming() || !m.unread()) continue;
        // A message gets the read flag only when the store accepts the change. The chat's unread
        // count is still set to zero and the total saved either way.
        if (engine_.store().set_sms_read(m, true)) m.flags |= kMessageFlagRead;
    }
    chat_->unread_count = 0;
    engine_.save_unread_total();
}

void FormChat::chat_gone() {
    // Nothing of the chat is touched: it may be destroyed.
    chat_ = nullptr;
    detached_ = false;
    listed_ = false;
    // An empty list asks for no rows, and create_item also refuses them once chat_ is null.
    list_->set_count(0);
    // An open menu is closed before the form itself.
    if (Application* app = shell(); app && menu_->is_open()) app->close_form(menu_.get(), false);
    close();
}

// ---- The list ----------------------------------------------------------------------

std::unique_ptr<VListItem> FormChat::create_item(VList&, std::int32_t index) {
    // Returning null leaves the position without a row. This happens for a detached or missing
    // chat, an index out of range, or a message whose text cannot be read.
    if (detached_ || !chat_ || index < 0 || static_cast<std::size_t>(index) >= chat_->messages.size()) return nullptr;
    if (!engine_.read_message_if_needed(chat_->messages[static_cast<std::size_t>(index)])) return nullptr;
    return std::make_unique<SMSItem>(properties_, *this);
}

void FormChat::on_item_activated(VList&, std::int32_t index) {
    if (!settle_detached() || index < 0 || static_cast<std::size_t>(index) >= chat_->messages.size()) return;
    selected_ = index;
    // The id is kept with the index, so a list change that moves another message to this index is
    // not taken for the selection.
    selected_id_ = chat_->messages[static_cast<std::size_t>(index)].id;
    menu_->open(u"SMS", u"", true);
}

Message* FormChat::selected_message_if_valid() {
    if (!settle_detached() || selected_ < 0 || static_cast<std::size_t>(selected_) >= chat_->messages.size()) return nullptr;
    Message& m = chat_->messages[static_cast<std::size_t>(selected_)];
    return m.id == selected_id_ ? &m : nullptr;
}

// ---- Input -------------------------------------------------------------------------

bool FormChat::on_char(std::u16string_view text) {
    settle_detached();
    // With the native edit the text itself comes with the control's change notice.
    if (edit_->has_focus()) return edit_->on_char(text);
    // Without edit focus, the typed text is appended to the editor's text here. set_editor_text
    // then moves the caret and updates the counter and the draft.
    set_editor_text(edit_->get_text() + std::u16string(text));
    return true;
}

bool FormChat::on_key(const KeyEvent& event) {
    settle_detached();
    // Only Backspace without edit focus is handled here; its release is swallowed as well.
    if (event.code != KEY_BACKSPACE || edit_->has_focus()) return Form::on_key(event);
    if (event.pressed) {
        std::u16string text = edit_->get_text();
        if (!text.empty()) {
            // A character outside the basic plane goes whole.
            const bool pair = text.size() >= 2 && is_low_surrogate(text.back()) && is_high_surrogate(text[text.size() - 2]);
            text.resize(text.size() - (pair ? 2 : 1));
        }
        set_editor_text(text);
    }
    return true;
}

// ---- The scroll bar ----------------------------------------------------------------

void FormChat::on_drag(Button& button, ButtonDrag& drag) {
    if (&button != scroll_button_) return;
    const std::int32_t h = scroll_->size().height;
    if (h <= 0) return;
    // The drag point becomes a fraction of the bar's height: a bar 200 high dragged to 50 below
    // its top requests 0.25, and points above or below it clamp to 0 or 1.
    scroll_request_ = std::clamp(static_cast<double>(drag.y - scroll_->position().y) / h, 0.0, 1.0);
}

void FormChat::update(double dt) {
    settle_detached();
    Form::update(dt);
    // The top margin follows the height of the "list_offset" part. If the margin or the list
    // height changes while the view was at the end in the last frame, the view is settled to the
    // end again.
    const bool margin_moved = list_->top_margin() != list_offset_->size().height;
    list_->set_top_margin(list_offset_->size().height);
    if (list_->size().height != last_list_height_ || margin_moved) {
        last_list_height_ = list_->size().height;
        if (at_end_) to_end_ = true;
    }
    settle_to_end();
    double start = 0, end = 1;
    list_->visible_fraction(start, end);
    // The scroll bar shows only when part of the content is out of view.
    const bool show = end - start < 1;
    if (scroll_->visible() != show) scroll_->set_visible(show);
    const std::int32_t h = scroll_->size().height;
    const auto top = static_cast<std::int32_t>(std::lround(h * start));
    const auto bottom = static_cast<std::int32_t>(std::lround(h * end));
    // The indicator spans the visible fraction of the bar's height, shifted down by the list's top
    // margin.
    const Point at{scroll_indicator_->position().x, scroll_->position().y + top + list_->top_margin()};
    const Size size{scroll_indicator_->size().width, bottom - top};
    // Placed with its children: the skin draws the thumb inside the indicator.
    if (at != scroll_indicator_->position() || size != scroll_indicator_->size()) scroll_indicator_->place(at, size);
    if (scroll_request_ >= 0) {
        const double f = scroll_request_;
        scroll_request_ = -1.0;
        // The request centres the visible part on the drag point: with 100 messages, f 0.5 and 0.2
        // visible, the list goes to message 40. The start is never below 0.
        list_->scroll_to(static_cast<std::int32_t>(std::lround(list_->count() * std::max(f - (end - start) / 2, 0.0))));
    }
    // This is kept for the next frame, where a size change uses it to decide whether to settle to
    // the end again.
    at_end_ = list_->after() == list_->count() && list_->over_bottom() > -1;
}

}  // namespace threadly
