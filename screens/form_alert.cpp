/*
 * Builds the new-message alert from the skin and routes both of its buttons to the form itself.
 * Each click is passed on to the outside listener before the alert closes itself, and destroying
 * the alert also takes it off the application's form stack.
 */
#include "screens/form_alert.h"

#include "framework/application.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"

namespace threadly {

FormAlert::FormAlert(const Properties& properties, ButtonListener* listener) : listener_(listener) {
    load_form(properties, u"FormAlert");
    title_ = &bind_as<TextElement>(u"title");
    body_ = &bind_as<RichTextElement>(u"body");
    view_ = &bind_as<Button>(u"btnView");
    cancel_ = &bind_as<Button>(u"btnCancel");
    view_->set_listener(this);
    cancel_->set_listener(this);
}

FormAlert::~FormAlert() {
    if (Application* app = Application::instance()) app->close_form(this, false);
}

void FormAlert::on_click(Button& button, const ButtonEvent& event) {
    if (listener_) listener_->on_click(button, event);
    if (Application* app = Application::instance()) app->close_form(this, true);
}

}  // namespace threadly
