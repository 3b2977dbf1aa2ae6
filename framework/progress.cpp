/*
 * Lays out a bar whose "#line" child is resized to the value's share of the room between that
 * child's borders.
 */
#include "framework/progress.h"

#include "skin/elements/attribute_names.h"

#include <algorithm>

namespace threadly {

void Progress::load(const Properties& properties, const Node& node) {
    Element::load(properties, node);
    // Only a direct child: this element places it.
    line_ = nullptr;
    for (std::size_t i = 0; i < child_count() && !line_; ++i)
        if (child(i)->id() == attr::kLine) line_ = child(i);
    place_line();
}

void Progress::layout_x() {
    Element::layout_x();
    // The element's width may have changed, so the fill is computed again.
    place_line();
}

void Progress::set_progress(std::int32_t value, std::int32_t total) {
    total = std::max(total, 0);
    value = std::clamp(value, 0, total);
    // An unchanged value and total skip both the relayout and the redraw.
    if (value == value_ && total == total_) return;
    value_ = value;
    total_ = total;
    place_line();
    set_needs_drawing();
}

void Progress::place_line() {
    if (!line_) return;
    const std::int32_t room = std::max(size_.width - line_->border_min().x - line_->border_max().x, 0);
    // 64 bits: a wide bar times a large total must not overflow.
    const auto filled = total_ > 0 ? static_cast<std::int32_t>(static_cast<std::int64_t>(room) * value_ / total_) : 0;
    line_->place_x(position_.x + line_->border_min().x, filled);
}

}  // namespace threadly
