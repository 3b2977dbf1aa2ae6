// FormAlert: the pop-up that announces a new SMS over whatever is on the screen. Who
// wrote and what goes into "title" and "body"; "btnView" and "btnCancel" go to the
// listener (the controller), which decides by the button.
#pragma once

#include "framework/button.h"
#include "framework/form.h"
#include "phone/message.h"

#include <string>

namespace threadly {

class Properties;
class RichTextElement;
class TextElement;

class FormAlert : public Form, private ButtonListener {
public:
    // Builds the form from the skin's "FormAlert" and binds its four parts:
    // tessel::NodeNotFoundInSkin / tessel::NodeNotFound when one is missing.
    FormAlert(const Properties& properties, ButtonListener* listener);
    ~FormAlert() override;

    TextElement& title() { return *title_; }
    RichTextElement& body() { return *body_; }
    Button& view_button() { return *view_; }
    Button& cancel_button() { return *cancel_; }

    // What "btnView" opens ("open:" and a number) and the announced message, kept to
    // mark it read.
    std::u16string command;
    entry_id message_id;

private:
    // The listener hears the click while the alert is still on the form stack, so it
    // can push the screens it opens in the same step; the alert then leaves.
    void on_click(Button& button, const ButtonEvent& event) override;
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button&, ButtonDrag&) override {}

    ButtonListener* listener_;
    TextElement* title_ = nullptr;
    RichTextElement* body_ = nullptr;
    Button* view_ = nullptr;
    Button* cancel_ = nullptr;
};

}  // namespace threadly
