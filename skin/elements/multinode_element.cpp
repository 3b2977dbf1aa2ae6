/*
 * Shows one child at a time out of a set of frames. slots_ runs parallel to the children and holds
 * each child's own delay and whether it is a button. Every add and remove keeps it aligned with
 * the children and keeps shown_ pointing at the visible child. Every child except the first is
 * hidden when added. In movie mode, update adds elapsed time and moves to the next frame once the
 * current delay has passed.
 */
#include "skin/elements/multinode_element.h"

#include "platform/text.h"
#include "skin/elements/attribute_names.h"
#include "skin/elements/element_registry.h"
#include "skin/file/properties.h"

#include <charconv>

namespace threadly {

// The text is narrowed only when every character is ASCII, and from_chars must consume all of it.
// "1.5" gives 1.5, while "1.5s", an empty string or any non-ASCII text gives nullopt.
std::optional<double> parse_delay(std::u16string_view text) {
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F) return std::nullopt;
        narrow += static_cast<char>(c);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (error != std::errc() || end != narrow.data() + narrow.size()) return std::nullopt;
    return value;
}

void MultinodeElement::load(const Properties& properties, const Node& node) {
    // The defaults are read first: the children's delays fall back to them.
    caption_ = properties.translate(properties.get_string(node, attr::kText, u""));
    delay_ = parse_delay(properties.get_string(node, attr::kDelay, u""));
    const std::u16string movie = properties.get_string(node, attr::kMovie, u"");
    // Movie mode turns on when the attribute reads as a nonzero integer or parses as a nonzero
    // number.
    movie_ = properties.get_int(node, attr::kMovie, 0) != 0 || parse_delay(movie).value_or(0.0) != 0.0;
    clock_ = 0.0;
    Element::load(properties, node);
}

void MultinodeElement::add_child(std::unique_ptr<Element> child, std::size_t index, const Properties& properties,
                                 const Node& node, std::u16string_view type) {
    Slot slot;
    slot.delay = parse_delay(properties.get_string(node, attr::kDelay, u""));
    slot.is_button = type == element_type::kButton;
    // This is checked before adding, so the first child stays visible while later ones are hidden.
    const bool first = child_count() == 0;
    Element* added = child.get();
    Element::add_child(std::move(child), index, properties, node, type);
    // The index is read back from the base class after insertion, and clamping to slots_.size()
    // keeps the insert position valid.
    const std::size_t at = index_of(added);
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(std::min(at, slots_.size())), slot);
    if (!first) {
        added->set_visible(false);
        // Inserting at or before the visible child moves it one place later, so shown_ moves with
        // it.
        if (at <= shown_) ++shown_;
    }
}

void MultinodeElement::append_frame(std::unique_ptr<Element> frame, double delay) {
    const bool first = child_count() == 0;
    Element* added = insert_child(std::move(frame), child_count());
    // A failed insertion adds no slot, which keeps slots_ aligned with the children.
    if (!added) return;
    Slot slot;
    slot.delay = delay;
    slots_.push_back(slot);
    if (!first) added->set_visible(false);
}

std::unique_ptr<Element> MultinodeElement::remove_child(Element* child) {
    // The index has to be taken before the child leaves the list.
    const std::size_t at = index_of(child);
    std::unique_ptr<Element> removed = Element::remove_child(child);
    if (!removed) return removed;
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(at));
    if (child_count() == 0) {
        shown_ = 0;
    } else if (at < shown_) {
        --shown_;
    } else if (at == shown_) {
        // Removing the visible child shows the one that moved into its place, or wraps to the
        // first. With 3 children and index 2 removed, the count becomes 2 and 2 % 2 gives 0.
        shown_ = at % child_count();
        this->child(shown_)->set_visible(true);
    }
    return removed;
}

void MultinodeElement::show_index(std::size_t index) {
    // An index out of range, or the one already shown, changes nothing.
    if (index >= child_count() || index == shown_) return;
    child(shown_)->set_visible(false);
    shown_ = index;
    child(shown_)->set_visible(true);
    set_needs_drawing();
}

void MultinodeElement::show_next() {
    if (child_count() > 0) show_index((shown_ + 1) % child_count());
}

bool MultinodeElement::advances_on_press(const Element* child) const {
    const std::size_t at = index_of(child);
    return at < slots_.size() && slots_[at].is_button;
}

void MultinodeElement::update(double dt) {
    Element::update(dt);
    if (!movie_ || !shown() || child_count() == 0) return;
    // The child's own delay wins, and the element's delay is used only when the child has none.
    const std::optional<double> delay = slots_[shown_].delay ? slots_[shown_].delay : delay_;
    // With no delay, or a delay of zero or less, the clock does not run and the frame stays.
    if (!delay || *delay <= 0.0) return;
    clock_ += dt;
    if (clock_ >= *delay) {
        // Subtracting keeps the overshoot: with a delay of 1.0, a clock at 0.8 and a dt of 0.5, it
        // advances and the clock keeps 0.3. At most one frame advances per call.
        clock_ -= *delay;
        show_next();
    }
}

}  // namespace threadly
