// MessageDialog: a short text with up to two buttons, shown as an overlay by other
// screens ("FormMessage" for the main screen's messages). Every part is optional:
// "caption" and "text" take what the creator sets, "btnOk" and "btnCancel" close the
// dialog and are then passed to the listener, when there is one.
#pragma once

#include "framework/button.h"
#include "framework/form.h"

#include <string_view>

namespace threadly {

class Properties;
class TextElement;

class MessageDialog : public Form, protected ButtonListener {
public:
    // tessel::NodeNotFoundInSkin when the skin has no such node.
    MessageDialog(const Properties& properties, std::u16string_view node_name, ButtonListener* listener);
    ~MessageDialog() override;

    void set_listener(ButtonListener* listener) { listener_ = listener; }
    ButtonListener* listener() const { return listener_; }
    // Null when the skin's node has no such part.
    Button* ok_button() const { return ok_; }
    Button* cancel_button() const { return cancel_; }
    TextElement* caption() const { return caption_; }
    TextElement* text() const { return text_; }

    // Sets the texts of the parts that exist.
    void set_texts(std::u16string_view caption, std::u16string_view text);

protected:
    // The dialog leaves first, so the listener may show another form in its place.
    void on_click(Button& button, const ButtonEvent& event) override;
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button&, ButtonDrag&) override {}

private:
    ButtonListener* listener_;
    Button* ok_ = nullptr;
    Button* cancel_ = nullptr;
    TextElement* caption_ = nullptr;
    TextElement* text_ = nullptr;
};

}  // namespace threadly
