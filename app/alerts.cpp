// The new-message alert: whether a new SMS is shown, what the alert says, what its
// buttons do, and what happens when the user turns to another program.
#include "app/controller.h"

#include "chat/chat_keys.h"
#include "chat/contact_directory.h"
#include "framework/language_selection.h"
#include "framework/skin_selection.h"
#include "platform/log.h"
#include "screens/form_alert.h"
#include "screens/form_main.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"
#include "skin/text/smiley_table.h"

namespace threadly {

void Controller::show_alert(std::unique_ptr<Message> message) {
    if (!message) return;
    const std::size_t forms = app_.form_count();
    log() << u"show_alert form count:" << static_cast<long long>(forms) << u"\n";
    // In front with one of its own screens, the program shows the message in the chat
    // list already; in the background, or over an alert it replaces, it raises one.
    const bool show = forms == 0 || (alert_ && app_.top_form() == alert_.get()) || !app_.is_running();
    if (!show) {
        log() << u"show_alert: the program is in front, nothing to do\n";
        return;
    }
    log() << u"show_alert view_action: " << command_ << u"\n";
    if (!alert_) {
        if (properties_.language_path().empty()) select_language(properties_, kApplicationName);
        if (!properties_.has_skin()) select_skin(properties_, kApplicationName, u"", app_.work_area());
        alert_ = std::make_unique<FormAlert>(properties_, static_cast<ButtonListener*>(this));
    }
    fill_alert(*alert_, *message);
    app_.close_form(alert_.get(), false);
    app_.show_form(alert_.get(), true, true);
    app_.dirty = true;
    app_.activate_window();
}

void Controller::fill_alert(FormAlert& alert, const Message& message) {
    const Correspondent& sender = message.sender();
    std::u16string title;
    Contact contact;
    if (engine_ && engine_->contacts().find_contact_by_phone(sender.address, contact)) {
        // The contact must own this very number (the lookup is generous).
        const std::u16string wanted = last_digits(sender.address, 10);
        for (const ContactField& field : contact.fields) {
            if (field.field_class != FieldClassTelephone || !keys_match(last_digits(field.text, 10), wanted)) continue;
            title = contact_display_name(contact, engine_->name_order);
            break;
        }
        log() << u"find_contact_by_phone:" << sender.address << u" to " << title << u"\n";
    }
    if (title.empty()) title = sender.name.empty() ? sender.address : sender.name;
    alert.title().set_text(title);

    RichTextElement& body = alert.body();
    body.clear();
    body.set_rich_text(message.text(), SmileyTable::instance(), body.font(), body.font(), body.color(), body.color(),
                       nullptr);

    const std::unique_ptr<Chat> chat = chat_from_message(message);
    alert.command = std::u16string(kOpenCommand) + (chat->number.empty() ? chat->name : chat->number);
    alert.message_id = message.id;
    log() << u"form_alert message:" << message.text() << u"\n";
}

void Controller::on_click(Button& button, const ButtonEvent&) {
    if (alert_) on_alert_button(*alert_, button);
}

void Controller::on_alert_button(FormAlert& alert, Button& button) {
    if (&button == &alert.view_button()) {
        command_ = alert.command;
        if (main_) view_action();
        else start_normal();
        return;
    }
    if (engine_ && !alert.message_id.empty()) {
        Message read;
        read.id = alert.message_id;
        read.folder = Inbox;
        engine_->store().set_sms_read(read, true);
    }
    if (main_) app_.minimize();
    else app_.quit();
}

void Controller::on_deactivate() {
    if (!alert_) return;
    // Turning away dismisses the alert without marking anything read; a program that was
    // started only for it goes away.
    if (main_) app_.close_form(alert_.get(), false);
    else app_.quit();
}

}  // namespace threadly
