// The conversation's menus: "Chat" from the menu button, "SMS" on a tapped message.
#include "chat/chat_engine.h"
#include "framework/application.h"
#include "screens/form_chat.h"

namespace threadly {
namespace {

// A MenuItem from an id and an optional text, empty by default.
MenuItem item(std::u16string id, std::u16string text = {}) { return MenuItem(std::move(id), std::move(text)); }

}  // namespace

// Serves both kinds of id: a menu id ("Chat", "DeleteChat", "SMS") fills items, while a command id
// runs the command and adds nothing. An empty id, "Cancel", or a removed chat (settle_detached
// closes the form then) gives nothing at all.
void FormChat::get_items(Menu&, const std::u16string& id, const std::u16string&, std::vector<MenuItem>& items) {
    if (id.empty() || id == u"Cancel" || !settle_detached()) return;
    if (id == u"Chat") {
        // A visible copy line means the chat already has further recipients, so the entry offers
        // to modify them.
        items.push_back(item(u"Recipients", properties_.translate(copy_->visible() ? u"ModifyRecipients" : u"AddRecipients")));
        // Calling back is offered only when the chat has a number.
        if (!chat_->number.empty()) items.push_back(item(u"CallBack"));
        items.push_back(item(u"ShowContact", properties_.translate(chat_->contact_oid != -1 ? u"ViewContact" : u"AddContact")));
        items.push_back(item(u"InsertContact"));
        items.push_back(item(u"Templates"));
        items.push_back(item(u"DeleteChat"));
        items.push_back(item(u"Cancel"));
    } else if (id == u"Recipients") {
        if (listener_) listener_->on_pick_recipients(*this);
    } else if (id == u"InsertContact") {
        if (listener_) listener_->on_insert_contact(*this);
    } else if (id == u"CallBack") {
        if (Application* app = Application::instance()) app->suspend();
        engine_.contacts().make_call(chat_->number);
    } else if (id == u"ShowContact") {
        show_contact();
    } else if (id == u"Templates") {
        if (listener_) listener_->on_insert_template(*this);
    } else if (id == u"DeleteChat") {
        // Deleting the chat takes this second confirming step; the entry is drawn with the
        // "MenuElementRed" node.
        MenuItem really = item(u"ReallyDeleteChat");
        really.node = u"MenuElementRed";
        items.push_back(std::move(really));
        items.push_back(item(u"Cancel"));
    } else if (id == u"ReallyDeleteChat") {
        delete_chat();
    } else if (id == u"SMS") {
        // Nothing to offer on a message that went while the menu was opening.
        if (!selected_message_if_valid()) return;
        items.push_back(item(u"DeleteSMS"));
        items.push_back(item(u"Forward"));
        items.push_back(item(u"Resend"));
        items.push_back(item(u"Cancel"));
    } else if (id == u"DeleteSMS") {
        delete_selected_message();
    } else if (id == u"Forward") {
        Message* m = selected_message_if_valid();
        if (!m || !engine_.read_message_if_needed(*m)) return;
        // The text goes to whichever chat opens next, where take_editor_text puts it in place of
        // the editor's text; this form closes. A message whose text cannot be read yields nothing.
        engine_.pending_text = m->text();
        close();
    } else if (id == u"Resend") {
        Message* m = selected_message_if_valid();
        if (!m || !engine_.read_message_if_needed(*m)) return;
        // Resending only fills the editor; nothing goes until the user sends.
        set_editor_text(m->text());
    }
}

void FormChat::delete_selected_message() {
    Message* m = selected_message_if_valid();
    if (!m) return;
    // selected_ is the message's position in the chat, kept before it is reset so that the erase
    // and the MessageRemoved event use the same index.
    const std::int32_t index = selected_;
    engine_.delete_message(*m);
    chat_->messages.erase(chat_->messages.begin() + index);
    selected_ = -1;
    engine_.save_cache();
    engine_.send_event(MessageRemoved, index, chat_);
}

void FormChat::delete_chat() {
    // Each message is deleted from the store first; the key is copied because close clears chat_
    // and remove_chat destroys the chat.
    for (const Message& m : chat_->messages) engine_.delete_message(m);
    const std::u16string key = chat_->key;
    // The form lets go of the chat before the engine destroys it.
    close();
    engine_.remove_chat(key);
}

}  // namespace threadly
