// "edit": a text field. It does not take text itself: while it has the focus the
// shell places the device's native edit control over it (Application::set_edit_focus)
// and mirrors the control's text into it. A password field shows one "*" per
// character and keeps the typed text as its value. "label_edit" wraps an edit with a
// hint shown while it is empty and a "clear" button shown while it is not.
#pragma once

#include "framework/button.h"
#include "skin/draw/color.h"
#include "skin/elements/text_element.h"

#include <optional>
#include <string>

namespace threadly {

class Edit;

// Never owned by the edit.
class EditListener {
public:
    virtual ~EditListener() = default;
    virtual void on_text_changed(Edit& edit) = 0;
};

class Edit : public TextElement {
public:
    Edit();
    ~Edit() override;

    void load(const Properties& properties, const Node& node) override;
    void on_visibility_changed(bool effective) override;
    void layout_y() override;
    bool on_pointer_button(const PointerEvent& event) override;
    bool on_char(std::u16string_view text) override;
    // Unchanged value: nothing. Otherwise stores it (stars for a password field),
    // updates the native control when this edit owns it, and tells the listener.
    void set_text(std::u16string_view text) override;

    // The value: the typed text of a password field, else the shown text.
    std::u16string get_text() const;
    void set_listener(EditListener* listener) { listener_ = listener; }
    EditListener* listener() const { return listener_; }
    Color background() const { return background_; }
    void set_background(Color color) { background_ = color; }
    bool capitalize() const { return capitalize_; }
    void set_capitalize(bool on) { capitalize_ = on; }
    bool password() const { return secret_.has_value(); }
    // Turns the field into a password field (keeping the value) or back.
    void set_password(bool on);
    bool multi_line() { return wrap(); }
    // Whether the shell's native control is over this edit now.
    bool has_focus() const;

private:
    EditListener* listener_ = nullptr;
    Color background_{0, 0, 0, 255};
    std::optional<std::u16string> secret_;
    bool capitalize_ = false;
};

class LabelEdit : public Element, private EditListener, private ButtonListener {
public:
    void load(const Properties& properties, const Node& node) override;

    Edit* edit() const { return edit_; }
    TextElement* hint() const { return hint_; }
    Button* clear_button() const { return clear_; }
    // Told after the hint and the clear button followed the edit's change.
    void set_listener(EditListener* listener) { listener_ = listener; }

private:
    void on_text_changed(Edit& edit) override;
    void on_click(Button& button, const ButtonEvent& event) override;
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button&, ButtonDrag&) override {}
    void follow();

    Edit* edit_ = nullptr;
    TextElement* hint_ = nullptr;
    Button* clear_ = nullptr;
    EditListener* listener_ = nullptr;
};

}  // namespace threadly
