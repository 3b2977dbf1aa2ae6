/*
 * Implements a text field whose typing happens in the shell's native control. Focus means the
 * application's focused edit is this object, and events that move, hide or destroy the edit
 * refresh or drop that focus. A password field keeps its value in secret_ while the base text
 * element shows stars. LabelEdit listens to its inner edit and clear button, keeps the hint and
 * the button in step with the text, then forwards changes to its own listener.
 */
#include "framework/edit.h"

#include "framework/application.h"
#include "skin/file/properties.h"

namespace threadly {
namespace {

// has_focus and on_pointer_button allow a null application; the other callers use it only after
// has_focus returned true.
Application* shell() { return Application::instance(); }

}  // namespace

Edit::Edit() = default;

Edit::~Edit() {
    // The shell must never keep a pointer to a destroyed edit.
    if (has_focus()) shell()->set_edit_focus(nullptr, false);
}

void Edit::load(const Properties& properties, const Node& node) {
    TextElement::load(properties, node);
    background_ = properties.get_color(node, u"background_color", Color{0, 0, 0, 255});
    capitalize_ = properties.get_int(node, u"capitalize", 0) != 0;
}

bool Edit::has_focus() const {
    const Application* app = shell();
    return app && app->focused_edit() == this;
}

std::u16string Edit::get_text() const { return secret_ ? *secret_ : text(); }

void Edit::set_text(std::u16string_view value) {
    // Compares against the value, not the stars, so setting an unchanged password does nothing.
    if (value == get_text()) return;
    if (secret_) {
        *secret_ = value;
        // One star per UTF-16 code unit.
        TextElement::set_text(std::u16string(value.size(), u'*'));
    } else {
        TextElement::set_text(value);
    }
    if (has_focus()) shell()->set_edit_focus(this, false);
    if (listener_) listener_->on_text_changed(*this);
}

void Edit::set_password(bool on) {
    if (on == password()) return;
    const std::u16string value = get_text();
    if (on) {
        // The value is read before secret_ is set, so it is the shown text.
        secret_ = value;
        TextElement::set_text(std::u16string(value.size(), u'*'));
    } else {
        secret_.reset();
        TextElement::set_text(value);
    }
}

void Edit::on_visibility_changed(bool effective) {
    TextElement::on_visibility_changed(effective);
    // A hidden edit gives up the focus, so the control is not left over nothing.
    if (!effective && has_focus()) shell()->set_edit_focus(nullptr, false);
}

void Edit::layout_y() {
    TextElement::layout_y();
    // The control follows the element to its new place.
    if (has_focus()) shell()->set_edit_focus(this, false);
}

bool Edit::on_pointer_button(const PointerEvent& event) {
    if (event.down && !event.cancelled && !has_focus())
        if (Application* app = shell()) app->set_edit_focus(this, true);
    return true;
}

bool Edit::on_char(std::u16string_view) {
    if (!has_focus()) return false;
    // The text itself arrives with the control's change notification.
    invalidate_layout();
    if (listener_) listener_->on_text_changed(*this);
    return true;
}

void LabelEdit::load(const Properties& properties, const Node& node) {
    Element::load(properties, node);
    // The edit and the hint are required parts (bind_as); the clear button is optional.
    edit_ = &bind_as<Edit>(u"#edit");
    hint_ = &bind_as<TextElement>(u"#text");
    clear_ = find_as<Button>(u"clear");
    hint_->set_text(properties.translate(properties.get_string(node, u"text", u"")));
    edit_->set_listener(this);
    if (clear_) clear_->set_listener(this);
    // Matches the hint and the button to the text the edit loaded with.
    follow();
}

void LabelEdit::follow() {
    const bool empty = edit_->get_text().empty();
    hint_->set_visible(empty);
    if (clear_) clear_->set_visible(!empty);
}

void LabelEdit::on_text_changed(Edit& edit) {
    follow();
    if (listener_) listener_->on_text_changed(edit);
}

// Goes through set_text, which calls back into on_text_changed here, unless the text was already
// empty.
void LabelEdit::on_click(Button&, const ButtonEvent&) { edit_->set_text(u""); }

}  // namespace threadly
