/*
 * Computes placement on one axis. place_child first picks a child's size from its anchor mode and
 * then its offset. distribute turns a row of cells into widths in three stages: minimums, then
 * shares up to preferred sizes, then leftover room split by ratio. It then places each cell inside
 * its own slot with place_child and moves the running position past that slot. Sums and products
 * are kept in 64 bits so that large lengths do not overflow.
 */
#include "skin/elements/layout.h"

#include <algorithm>

namespace threadly {

AxisSpan place_child(Anchor mode, std::int32_t parent_size, std::int32_t preferred, std::int32_t border_min,
                     std::int32_t border_max) {
    std::int32_t size = 0;
    // BothSide fills the space between the borders. MinSide and MaxSide limit the preferred size
    // to the room past that side's border only. The NoSize modes take the preferred size
    // unchanged.
    switch (mode) {
        case Anchor::BothSide:
        case Anchor::BothSideNoSize: size = parent_size - border_min - border_max; break;
        case Anchor::MinSide: size = std::min(preferred, parent_size - border_min); break;
        case Anchor::MaxSide: size = std::min(preferred, parent_size - border_max); break;
        case Anchor::Ratio:
        case Anchor::Center: size = std::min(preferred, parent_size - border_min - border_max); break;
        case Anchor::MinSideNoSize:
        case Anchor::MaxSideNoSize:
        case Anchor::CenterNoSize: size = preferred; break;
    }
    // A negative result, from borders larger than the parent, becomes 0.
    size = std::max(size, 0);

    // MinSide, BothSide and Ratio all start right after the near border.
    std::int32_t offset = border_min;
    switch (mode) {
        case Anchor::MaxSide:
        case Anchor::MaxSideNoSize: {
            const std::int32_t at = parent_size - size - border_max;
            // For example, a parent of 100, a size of 30 and border_max 10 give an offset of 60. A
            // child that would start before the near edge is pinned at 0.
            offset = at < 1 ? 0 : at;
            break;
        }
        case Anchor::Center:
        case Anchor::CenterNoSize: {
            // For example, a parent of 100, borders of 10 and 10 and a size of 30 give half = 25
            // and an offset of 35.
            const std::int32_t half = (parent_size - border_min - size - border_max) / 2;
            offset = border_min + (half < 1 ? 0 : half);
            break;
        }
        default: break;
    }
    return AxisSpan{offset, size};
}

std::vector<AxisSpan> distribute(const std::vector<TableCell>& cells, std::int32_t length) {
    std::vector<AxisSpan> spans(cells.size());
    // room is the table length minus every cell's borders, and it is what the widths share.
    std::int64_t room = length;
    std::int64_t sum_preferred = 0;
    std::int64_t sum_minimum = 0;
    for (const TableCell& cell : cells) {
        room -= std::int64_t{cell.border_min} + cell.border_max;
        sum_preferred += cell.preferred;
        sum_minimum += cell.minimum;
    }
    // The spans are value-initialised to offset 0 and size 0.
    if (room < 1) return spans;  // every cell 0 wide at the table's start

    std::vector<std::int64_t> widths(cells.size());
    std::int64_t leftover = 0;
    // When room equals sum_minimum, the else branch gives exactly the minimums. Since room is at
    // least 1 there, sum_minimum is too, so that branch never divides by zero.
    if (room > sum_minimum) {
        // For example, with room 100, minimums of 10 and 10 and preferred sizes of 30 and 50,
        // extra is 60 and leftover is 20.
        std::int64_t extra = std::max<std::int64_t>(std::min(room, sum_preferred) - sum_minimum, 0);
        leftover = room > sum_preferred ? room - sum_preferred : 0;
        for (std::size_t i = 0; i < cells.size(); ++i) widths[i] = cells[i].minimum;
        // Even shares of the extra to every cell below its preferred size; a cell that
        // saturates carries the rest of its share into the next pass. Only cells that
        // can still grow count, so no share is lost and no pass divides by zero.
        std::int64_t growing = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) growing += widths[i] < cells[i].preferred;
        // In the example, the first pass gives 30 each: the first cell takes its 20 and carries
        // 10, and the second reaches 40. The second pass gives the 10 to the second cell, making
        // 50, and the loop ends.
        while (extra != 0 && growing != 0) {
            std::int64_t running = 0;
            std::int64_t carried = 0;
            std::int64_t next_growing = 0;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const std::int64_t want = cells[i].preferred - widths[i];
                if (want <= 0) continue;
                running += extra;
                // Differences of running totals make the shares add up to exactly extra. Splitting
                // 10 among 3 cells gives 3, 3 and 4.
                const std::int64_t share = running / growing - (running - extra) / growing;
                if (share < want) {
                    widths[i] += share;
                    ++next_growing;
                } else {
                    widths[i] = cells[i].preferred;
                    carried += share - want;
                }
            }
            growing = next_growing;
            extra = carried;
        }
    } else {
        // Not even the minimums fit: each cell shrinks in proportion to its minimum.
        std::int64_t running = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The same running-total rounding makes the widths add up to room. For room 10 and
            // minimums of 5, 5 and 5, the widths are 3, 3 and 4.
            widths[i] = (running + cells[i].minimum) * room / sum_minimum - running * room / sum_minimum;
            running += cells[i].minimum;
        }
    }

    // The leftover goes to the cells with a positive ratio, in proportion to the
    // ratios (equal ratios of 1 share it evenly).
    std::int64_t ratio_sum = 0;
    // Negative ratios count as 0, so they neither receive room nor change other cells' shares.
    for (const TableCell& cell : cells) ratio_sum += std::max(cell.ratio, 0);
    std::int64_t position = 0;
    std::int64_t ratio_before = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TableCell& cell = cells[i];
        std::int64_t width = widths[i];
        if (cell.ratio > 0 && leftover > 0) {
            // ratio_sum is positive whenever some cell's ratio is, so this division is safe. When
            // no cell has a positive ratio, the leftover is not given to any cell.
            width += (ratio_before + cell.ratio) * leftover / ratio_sum - ratio_before * leftover / ratio_sum;
            ratio_before += cell.ratio;
        }
        const std::int64_t slot = width + cell.border_min + cell.border_max;
        // The cell's anchor positions it inside a slot of its own width plus its borders, with
        // that width as its preferred size.
        const AxisSpan inside = place_child(cell.anchor, static_cast<std::int32_t>(slot),
                                            static_cast<std::int32_t>(width), cell.border_min, cell.border_max);
        spans[i] = AxisSpan{static_cast<std::int32_t>(position + inside.offset), inside.size};
        // The next cell begins right after this slot, borders included.
        position += slot;
    }
    return spans;
}

}  // namespace threadly
