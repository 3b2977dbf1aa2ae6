// The placement rules of layout as plain functions: where a child goes inside its
// parent on one axis, and how a row or column shares its length among its children.
#pragma once

#include "skin/elements/anchor.h"

#include <cstdint>
#include <vector>

namespace threadly {

// An offset from the parent's near edge and a size, on one axis.
struct AxisSpan {
    std::int32_t offset = 0;
    std::int32_t size = 0;
    friend bool operator==(const AxisSpan&, const AxisSpan&) = default;
};

// The child rule: a child anchored by mode, with the preferred size and its borders,
// inside a parent of the given size on that axis. A size below 0 becomes 0.
AxisSpan place_child(Anchor mode, std::int32_t parent_size, std::int32_t preferred, std::int32_t border_min,
                     std::int32_t border_max);

// One visible child of a row or column, on the table's axis.
struct TableCell {
    std::int32_t preferred = 0;
    std::int32_t minimum = 0;
    std::int32_t border_min = 0;
    std::int32_t border_max = 0;
    Anchor anchor = Anchor::BothSide;
    std::int32_t ratio = 0;  // "table_ratio": a share of the room left over
};

// The spans of the visible cells of a table of the given length, in order, offsets
// from the table's near edge. Cells first get their minimums, then the extra up to
// their preferred sizes in even shares (a cell that saturates passes the rest on),
// then the leftover by "table_ratio"; when not even the minimums fit, every cell
// shrinks in proportion to its minimum; with no room at all every cell gets 0 at 0.
std::vector<AxisSpan> distribute(const std::vector<TableCell>& cells, std::int32_t length);

}  // namespace threadly
