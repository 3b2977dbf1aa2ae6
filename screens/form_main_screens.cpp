// The screens the main screen owns and what they hand to one another: the
// conversation asks for the picker and the templates, the picker hands back a chosen
// correspondent or the recipients, the templates hand back a text. The texts travel
// through the engine's pending_insert, which the conversation takes into its editor.
#include "screens/form_main.h"

#include "framework/application.h"
#include "platform/log.h"
#include "phone/contact_store.h"

namespace threadly {

void FormMain::show_conversation(Chat& chat) {
    Application* app = Application::instance();
    conversation_->set_chat(&chat);
    if (!app) return;
    // Shown afresh on top: one left open below (a pick from its own picker) goes first.
    app->close_form(conversation_.get(), false);
    app->show_form(conversation_.get(), false, true);
}

void FormMain::show_contact_picker() { contact_picker_->open_contact_picker(false); }

void FormMain::show_templates() { templates_->open_templates(false); }

void FormMain::on_pick_recipients(FormChat&) { contact_picker_->open_contact_picker(true); }

void FormMain::on_insert_contact(FormChat&) { contact_picker_->open_contact_picker(false); }

void FormMain::on_insert_template(FormChat&) { templates_->open_templates(true); }

// The conversation itself lets an empty chat go when it is closed; the list stops
// keeping the row of the chat opened last.
void FormMain::on_chat_closed(FormChat&) { new_chat_key_.clear(); }

void FormMain::on_contact_picked(FormContacts&, const DirectoryEntry& entry) { on_entry_chosen(entry); }

void FormMain::on_entry_chosen(const DirectoryEntry& entry) {
    if (engine_.recipient_filter.empty()) {
        open_conversation(entry);
        return;
    }
    // Picked from inside a conversation ("InsertContact"): the contact goes into the
    // message being written, with its other numbers and addresses.
    std::u16string text;
    if (entry.name.find(entry.number) != std::u16string::npos) text = entry.name;
    else if (entry.number.find(entry.name) != std::u16string::npos) text = entry.number;
    else text = join_by_blank(entry.name, entry.number);
    Contact contact;
    if (entry.contact_oid >= 0 &&
        engine_.contacts().read_contact(static_cast<std::uint32_t>(entry.contact_oid), contact)) {
        for (const ContactField& field : contact.fields)
            if (field.field_class != FieldClassOther && !field.text.empty() && field.text != entry.number)
                text += u"; " + field.text;
    }
    engine_.pending_insert = text;
    show_pending_insert();
}

void FormMain::show_pending_insert() {
    if (conversation_->chat()) conversation_->take_editor_text();
}

void FormMain::on_recipients_chosen(FormContacts&) { conversation_->refresh_copy_line(); }

void FormMain::on_template_inserted(FormTemplates&, const std::u16string&) {
    if (conversation_->chat()) conversation_->take_editor_text();
}

void FormMain::on_template_send(FormTemplates&, const std::u16string&) {
    // The conversation that the pick opens starts with the template (pending_insert).
    engine_.select_matching(u"");
    contact_picker_->open_contact_picker(false);
}

}  // namespace threadly
