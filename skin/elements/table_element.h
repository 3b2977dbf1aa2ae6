// "htable" and "vtable": a row whose children share its width and a column whose
// children share its height. Each child's "table_ratio" (default 0) is read when it is
// added: its part of the room left once every child has its preferred size. Only
// visible children take room; on the other axis the base rules hold.
#pragma once

#include "skin/elements/element.h"

#include <vector>

namespace threadly {

class TableElement : public Element {
public:
    void add_child(std::unique_ptr<Element> child, std::size_t index, const Properties& properties,
                   const Node& node, std::u16string_view type) override;
    std::unique_ptr<Element> remove_child(Element* child) override;
    // A child shown or hidden changes the shares.
    void child_changed(Element* child) override;

    // Appends a child built in code with its ratio.
    void append(std::unique_ptr<Element> child, std::int32_t ratio = 0);

    Axis axis() const { return axis_; }
    // The "table_ratio" of a child (0 for an element that is not a child).
    std::int32_t ratio_of(const Element* child) const;
    void set_ratio(const Element* child, std::int32_t ratio);

protected:
    explicit TableElement(Axis axis) : axis_(axis) {}

    // The distribution along the table's axis.
    void layout_along();
    // The table's measure along its axis.
    void measure_along(Measure& measure);

private:
    Axis axis_;
    std::vector<std::int32_t> ratios_;  // one per child, in child order
};

class HTableElement : public TableElement {
public:
    HTableElement() : TableElement(Axis::X) {}
    void layout_x() override { layout_along(); }
    void measure_x(Measure& measure) override { measure_along(measure); }
};

class VTableElement : public TableElement {
public:
    VTableElement() : TableElement(Axis::Y) {}
    void layout_y() override { layout_along(); }
    void measure_y(Measure& measure) override { measure_along(measure); }
};

}  // namespace threadly
