/*
 * Arranges its children along axis_, with one integer ratio per child kept in ratios_ in the same
 * order as the children. Each insert and removal keeps the two lists aligned. layout_along turns
 * the visible children into cells and lets distribute split the length among them. measure_along
 * sums what the children need along the same axis. A child with no ratio entry counts as ratio 0.
 */
#include "skin/elements/table_element.h"

#include "skin/elements/attribute_names.h"
#include "skin/elements/layout.h"
#include "skin/file/properties.h"

#include <algorithm>

namespace threadly {

void TableElement::add_child(std::unique_ptr<Element> child, std::size_t index, const Properties& properties,
                             const Node& node, std::u16string_view) {
    // The ratio is read from the child's node. When the attribute is absent it is 0.
    const auto ratio = static_cast<std::int32_t>(properties.get_int(node, attr::kTableRatio, 0));
    Element* added = insert_child(std::move(child), index);
    if (!added) return;
    // The entry goes where the child actually landed, clamped so it stays inside a ratio list that
    // is shorter than the child list.
    const std::size_t at = index_of(added);
    ratios_.insert(ratios_.begin() + static_cast<std::ptrdiff_t>(std::min(at, ratios_.size())), ratio);
}

void TableElement::append(std::unique_ptr<Element> child, std::int32_t ratio) {
    Element* added = insert_child(std::move(child), child_count());
    if (!added) return;
    // Pads with 0 for children that have no entry yet, or cuts extra entries, so the new ratio
    // sits at the last child's index. With 3 children and one entry, the list grows to 2 and then
    // 3.
    ratios_.resize(child_count() - 1, 0);
    ratios_.push_back(ratio);
}

std::unique_ptr<Element> TableElement::remove_child(Element* child) {
    // The index must be taken before removal, because the child has no index afterwards.
    const std::size_t at = index_of(child);
    std::unique_ptr<Element> removed = Element::remove_child(child);
    if (removed && at < ratios_.size()) ratios_.erase(ratios_.begin() + static_cast<std::ptrdiff_t>(at));
    return removed;
}

void TableElement::child_changed(Element*) { invalidate_layout(); }

std::int32_t TableElement::ratio_of(const Element* child) const {
    const std::size_t at = index_of(child);
    return at < ratios_.size() ? ratios_[at] : 0;
}

void TableElement::set_ratio(const Element* child, std::int32_t ratio) {
    const std::size_t at = index_of(child);
    // An element that is not a child gives an index past the end, and the call then does nothing.
    if (at >= child_count()) return;
    // Children inserted through insert_child by a subclass have no entry yet.
    if (ratios_.size() < child_count()) ratios_.resize(child_count(), 0);
    ratios_[at] = ratio;
    invalidate_layout();
}

void TableElement::layout_along() {
    const bool x = axis_ == Axis::X;
    std::vector<TableCell> cells;
    std::vector<Element*> placed;
    for (std::size_t i = 0; i < child_count(); ++i) {
        Element* c = child(i);
        if (!c->visible()) continue;
        const Measure m = x ? c->horizontal_measure() : c->vertical_measure();
        TableCell cell;
        cell.preferred = m.preferred;
        cell.minimum = m.minimum;
        cell.border_min = x ? c->border_min().x : c->border_min().y;
        cell.border_max = x ? c->border_max().x : c->border_max().y;
        cell.anchor = x ? c->anchor_x() : c->anchor_y();
        // The ratio is looked up by child index, not by cell index, so hidden children do not
        // shift the ratios of the ones after them.
        cell.ratio = i < ratios_.size() ? ratios_[i] : 0;
        cells.push_back(cell);
        placed.push_back(c);
    }
    // spans come back in the same order as cells, which is also the order of placed, and their
    // offsets are relative to this element's position.
    const std::vector<AxisSpan> spans = distribute(cells, x ? size_.width : size_.height);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (x) {
            placed[i]->place_x(position_.x + spans[i].offset, spans[i].size);
        } else {
            placed[i]->place_y(position_.y + spans[i].offset, spans[i].size);
        }
    }
}

void TableElement::measure_along(Measure& measure) {
    const bool x = axis_ == Axis::X;
    measure.preferred = std::max(measure.preferred, x ? design_size_.x : design_size_.y);
    std::int32_t need_sum = 0;
    std::int32_t slack_sum = 0;
    for (std::size_t i = 0; i < child_count(); ++i) {
        Element* c = child(i);
        if (!c->visible()) continue;
        const Measure m = x ? c->horizontal_measure() : c->vertical_measure();
        const Anchor anchor = x ? c->anchor_x() : c->anchor_y();
        // Only children whose anchor contributes add borders and preferred size to the need. Every
        // visible child adds its slack.
        if (anchor_contributes(anchor)) {
            need_sum += (x ? c->border_min().x + c->border_max().x : c->border_min().y + c->border_max().y) +
                        m.preferred;
        }
        slack_sum += m.preferred - m.minimum;
    }
    measure.preferred = std::max(measure.preferred, need_sum);
    // Two contributing children, preferred 50 with minimum 30 and preferred 40 with minimum 40, no
    // borders: need 90 and slack 20 give a minimum of 70.
    measure.minimum = std::max(measure.minimum, need_sum - slack_sum);
}

}  // namespace threadly
