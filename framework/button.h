// "button": a pressable element. It shows one of its state children ("#normal",
// "#pressed", "#disabled"), reports presses, drags and clicks to its listener, and
// may be bound to a key ("bind_key", a key name such as "SOFT_LEFT").
#pragma once

#include "skin/elements/element.h"

#include <cstdint>
#include <memory>
#include <string>

namespace threadly {

class Button;

// Where something happened to a button. For a click `flag` is always 1; for a change
// of the pressed state it is the cancelled flag.
struct ButtonEvent {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t flag = 0;
};

// A stylus movement while the button is held: dx, dy from the anchor. The listener
// writes into keep_x, keep_y the part it did not use; that part stays pending.
struct ButtonDrag {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t keep_x = 0;
    std::int32_t keep_y = 0;
};

// Never owned by the button.
class ButtonListener {
public:
    virtual void on_click(Button& button, const ButtonEvent& event) = 0;
    virtual void on_pressed_changed(Button& button, const ButtonEvent& event) = 0;
    virtual void on_drag(Button& button, ButtonDrag& drag) = 0;

protected:
    ~ButtonListener() = default;
};

class Button : public Element {
public:
    void load(const Properties& properties, const Node& node) override;
    void on_enabled_changed(bool effective) override;
    bool on_pointer_move(const PointerEvent& event) override;
    bool on_pointer_button(const PointerEvent& event) override;
    bool on_key(const KeyEvent& event) override;

    void set_listener(ButtonListener* listener) { listener_ = listener; }
    ButtonListener* listener() const { return listener_; }
    std::uint32_t bind_key() const { return bind_key_; }
    void set_bind_key(std::uint32_t code) { bind_key_ = code; }
    // The translated "text" attribute.
    const std::u16string& label() const { return label_; }
    bool pressed() const { return pointer_down_ || key_down_ || held_; }
    // Holds the button pressed from code (a screen showing a button as down).
    void set_held(bool held);
    // The state child now shown; null when the button has none.
    Element* shown_state() const;
    // Expires when the button is destroyed. An object that hooks itself onto a button
    // it does not own (as listener or observer) keeps it, so that it neither unhooks
    // from a dead button nor leaves a live one pointing at itself.
    std::weak_ptr<const void> lifetime();

private:
    // Re-evaluates the pressed state after one of its sources changed.
    void evaluate(Point point, bool cancelled, bool from_key);
    void update_state_children();

    ButtonListener* listener_ = nullptr;
    Element* normal_ = nullptr;
    Element* pressed_child_ = nullptr;
    Element* disabled_ = nullptr;
    std::uint32_t bind_key_ = 0;
    std::u16string label_;
    bool pointer_down_ = false;
    bool key_down_ = false;
    bool held_ = false;
    bool was_pressed_ = false;
    Point anchor_;
    std::shared_ptr<const void> lifetime_;  // made on the first lifetime() only
};

}  // namespace threadly
