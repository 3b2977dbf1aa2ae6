/*
 * Implements the pressable element. load caches the bound key, the label and the three state
 * children. The pointer, the bound key and set_held each set their own flag, and pressed() ORs the
 * three. Every change of a flag goes through evaluate, which acts only when the combined pressed
 * state flips, so the listener gets one pressed-changed event per flip and a click only on
 * release. update_state_children shows the child chosen by shown_state and hides the other ones.
 */
#include "framework/button.h"

#include "skin/elements/attribute_names.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"

namespace threadly {

void Button::load(const Properties& properties, const Node& node) {
    Element::load(properties, node);
    // A bind key of 0 means unbound; on_key ignores every key then.
    bind_key_ = key_code_of_name(properties.get_string(node, attr::kBindKey, u""));
    label_ = properties.translate(properties.get_string(node, u"text", u""));
    if (!label_.empty()) {
        if (auto* text = find_as<TextElement>(u"#text")) text->set_text(label_);
    }
    normal_ = find_by_id(attr::kNormal);
    pressed_child_ = find_by_id(attr::kPressed);
    disabled_ = find_by_id(attr::kDisabled);
    // Resetting every source and was_pressed_ makes a reloaded button start released, so the first
    // evaluate compares against a released state.
    pointer_down_ = key_down_ = held_ = was_pressed_ = false;
    update_state_children();
}

Element* Button::shown_state() const {
    // Disabled wins over pressed; without a disabled child the normal child is shown.
    if (!accepts_input()) return disabled_ ? disabled_ : normal_;
    if (pressed()) return pressed_child_ ? pressed_child_ : normal_;
    return normal_;
}

void Button::update_state_children() {
    Element* shown = shown_state();
    for (Element* state : {normal_, pressed_child_, disabled_}) {
        if (state) state->set_visible(state == shown);
    }
}

void Button::on_enabled_changed(bool effective) {
    Element::on_enabled_changed(effective);
    update_state_children();
}

std::weak_ptr<const void> Button::lifetime() {
    // Made lazily; the weak pointer handed out expires when the button, and with it lifetime_, is
    // destroyed.
    if (!lifetime_) lifetime_ = std::make_shared<const char>(0);
    return lifetime_;
}

void Button::set_held(bool held) {
    if (held_ == held) return;
    held_ = held;
    // A press from code counts as from_key, so its release clicks without hit testing the centre
    // point.
    evaluate(Point{position_.x + size_.width / 2, position_.y + size_.height / 2}, false, true);
}

void Button::evaluate(Point point, bool cancelled, bool from_key) {
    const bool now = pressed();
    // When one source changes while another still holds the button down (key released, stylus
    // still down), nothing is reported.
    if (now == was_pressed_) return;
    was_pressed_ = now;
    const bool enabled = accepts_input();
    // A disabled button's press always ends as cancelled.
    const bool cancel = cancelled || !enabled;
    if (listener_) listener_->on_pressed_changed(*this, ButtonEvent{point.x, point.y, std::uint8_t(cancel ? 1 : 0)});
    update_state_children();
    set_needs_drawing();
    // A click needs a release that is enabled and not cancelled. A stylus release must also land
    // inside the button: press, drag out, lift, and hit_test fails, so there is no click. Key and
    // held releases skip the test.
    if (!now && enabled && !cancelled && (from_key || hit_test(point))) {
        if (listener_) listener_->on_click(*this, ButtonEvent{point.x, point.y, 1});
    }
}

bool Button::on_pointer_button(const PointerEvent& event) {
    // A cancelled press counts as up.
    pointer_down_ = event.down != 0 && event.cancelled == 0;
    anchor_ = Point{event.x, event.y};
    if (pointer_down_ && listener_) {
        // A zero-delta drag on press lets the listener start tracking.
        ButtonDrag drag{event.x, event.y, 0, 0, 0, 0};
        listener_->on_drag(*this, drag);
    }
    evaluate(Point{event.x, event.y}, event.cancelled != 0, false);
    return true;
}

bool Button::on_pointer_move(const PointerEvent& event) {
    if (!pointer_down_) return false;
    ButtonDrag drag{event.x, event.y, event.x - anchor_.x, event.y - anchor_.y, 0, 0};
    if (listener_) listener_->on_drag(*this, drag);
    // The anchor advances by what the listener used. For example, anchor x 100 and a move to 130
    // give dx 30; if the listener keeps 10, the anchor becomes 120 and a later move to 130 gives
    // dx 10. keep_x starts at 0, so a listener that writes nothing uses everything.
    anchor_ = Point{event.x - drag.keep_x, event.y - drag.keep_y};
    return true;
}

bool Button::on_key(const KeyEvent& event) {
    // Returning false leaves the key to other handlers.
    if (bind_key_ == 0 || event.code != bind_key_) return false;
    key_down_ = event.pressed != 0;
    evaluate(Point{position_.x + size_.width / 2, position_.y + size_.height / 2}, false, true);
    return true;
}

}  // namespace threadly
