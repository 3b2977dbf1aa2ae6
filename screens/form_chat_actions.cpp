// What the conversation does outside itself: sending, closing, opening links, and the
// sibling contacts application.
#include "chat/chat_engine.h"
#include "framework/application.h"
#include "platform/log.h"
#include "platform/programs.h"
#include "screens/form_chat.h"
#include "screens/link_dialog.h"
#include "screens/link_opening.h"
#include "screens/message_dialog.h"
#include "skin/elements/text_element.h"

namespace threadly {
namespace {

Application* shell() { return Application::instance(); }

void suspend() {
    if (Application* app = shell()) app->suspend();
}

}  // namespace

bool FormChat::send() {
    const std::u16string text = edit_->get_text();
    if (text.empty() || !settle_detached()) return false;
    std::vector<Correspondent> recipients;
    for (const DirectoryEntry& entry : engine_.selected_entries()) {
        const bool name_in_number = entry.number.find(entry.name) != std::u16string::npos;
        recipients.push_back(Correspondent{name_in_number ? std::u16string() : entry.name, entry.number});
    }
    // The engine logs the send, opens a store for it and, once the message is in the
    // Outbox, has the messaging program transmit it. The store would take a message for
    // nobody (every recipient taken off in the picker) and the text would be lost: that
    // is no send.
    const bool sent = !recipients.empty() && engine_.send_sms(recipients, text);
    if (sent) {
        set_editor_text(u"");
    } else {
        // The text stays in the editor, and the user learns that it did not go.
        const std::u16string says = properties_.translate(u"NotSent");
        Application* app = shell();
        if (message_dialog_ && app) {
            message_dialog_->set_texts(properties_.translate(u"Send"), says);
            app->show_form(message_dialog_.get(), true, true);
        } else if (title_) {
            title_->set_text(says);
        }
    }
    if (Application* app = shell()) app->set_edit_focus(nullptr, false);
    return sent;
}

void FormChat::close() {
    engine_.select_matching(u"");
    to_end_ = false;
    Application* app = shell();
    if (app && edit_->has_focus()) app->set_edit_focus(nullptr, false);
    if (app) app->close_form(this, true);
    chat_ = nullptr;
    selected_ = -1;
    if (listener_) listener_->on_chat_closed(*this);
}

void FormChat::on_click(Button& button, const ButtonEvent&) {
    if (!settle_detached() && &button != &link_dialog_->install_button() && &button != &link_dialog_->about_button())
        return;
    if (&button == close_) {
        // A chat left without messages goes from the list; the form lets go of it
        // before the engine destroys it.
        const std::u16string key = chat_->key;
        const bool empty = chat_->messages.empty();
        close();
        if (empty) engine_.remove_chat(key);
    } else if (&button == title_button_) {
        show_contact();
    } else if (&button == copy_) {
        if (listener_) listener_->on_pick_recipients(*this);
    } else if (&button == menu_button_) {
        menu_->open(u"Chat", u"", true);
    } else if (&button == send_) {
        send();
    } else if (&button == &link_dialog_->install_button()) {
        open_offer_link(u"InstallKinlistLink");
    } else if (&button == &link_dialog_->about_button()) {
        open_offer_link(u"AboutKinlistLink");
    }
}

void FormChat::show_contact() {
    if (!settle_detached()) return;
    const std::u16string kinlist = find_kinlist();
    if (!kinlist.empty() && chat_->contact_oid != -1) {
        suspend();
        execute_file_with_argument(kinlist, kinlist_argument(chat_->contact_oid));
    } else if (chat_->contact_oid != -1) {
        suspend();
        engine_.contacts().show_contact(static_cast<std::uint32_t>(chat_->contact_oid));
    } else if (Application* app = shell()) {
        link_dialog_->set_texts(u"", properties_.translate(u"NoKinlist"));
        if (TextElement* caption = link_dialog_->caption()) caption->set_text(properties_.translate(u"Kinlist"));
        link_dialog_->install_button().set_text_for_id(u"#text", properties_.translate(u"InstallKinlist"));
        link_dialog_->about_button().set_text_for_id(u"#text", properties_.translate(u"AboutKinlist"));
        app->show_form(link_dialog_.get(), true, true);
    }
}

void FormChat::open_offer_link(const std::u16string& key) {
    suspend();
    open_link(properties_.translate(key), engine_.contacts());
}

void FormChat::on_link_clicked(RichTextElement&, std::u16string_view text) {
    if (!settle_detached()) return;
    suspend();
    open_link(text, engine_.contacts());
}

}  // namespace threadly
