/*
 * Loads a dialog form from a named skin node and picks up whichever of its four optional parts
 * exist. It then forwards button clicks to a listener that can be swapped, after closing itself.
 */
#include "screens/message_dialog.h"

#include "framework/application.h"
#include "skin/elements/text_element.h"

namespace threadly {

MessageDialog::MessageDialog(const Properties& properties, std::u16string_view node_name, ButtonListener* listener)
    : listener_(listener) {
    load_form(properties, node_name);
    ok_ = find_as<Button>(u"btnOk");
    cancel_ = find_as<Button>(u"btnCancel");
    caption_ = find_as<TextElement>(u"caption");
    text_ = find_as<TextElement>(u"text");
    // Only buttons present in the skin get the dialog as listener; absent ones stay null, so every
    // accessor result must be checked.
    for (Button* button : {ok_, cancel_})
        if (button) button->set_listener(this);
}

MessageDialog::~MessageDialog() {
    // Closing here keeps the application from holding a form that no longer exists; with no
    // application instance there is nothing to close.
    if (Application* app = Application::instance()) app->close_form(this, false);
}

void MessageDialog::set_texts(std::u16string_view caption, std::u16string_view text) {
    if (caption_) caption_->set_text(caption);
    if (text_) text_->set_text(text);
}

void MessageDialog::on_click(Button& button, const ButtonEvent& event) {
    if (Application* app = Application::instance()) app->close_form(this, true);
    if (listener_) listener_->on_click(button, event);
}

}  // namespace threadly
