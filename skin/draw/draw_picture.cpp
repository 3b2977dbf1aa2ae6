/*
 * Fills rectangles of the render surface from pictures. draw plans each axis of a picture
 * reference with plan_axis (head, repeated band, tail, in source coordinates before the scale
 * shift). It clips the horizontal plan once into RowSpans shared by every row. For each visible
 * row it picks the source row through source_of on the vertical plan and hands that row to the
 * blender's blend_row. draw_scaled and blit instead stretch a bitmap rectangle by nearest pixel,
 * using copy when widths match and the 10-bit fixed-point copy_step otherwise; all paths draw
 * nothing when the clipped area is empty.
 */
#include "skin/draw/draw_picture.h"

#include <algorithm>

namespace threadly {
namespace {

// The source coordinate of destination pixel j.
std::int32_t source_of(const AxisPlan& plan, std::int32_t j) {
    // Past the head, j counts into the band, repeating modulo band_len, then into the tail: head_u
    // 0, head_n 2, band [4, 6), band_n 3 maps j = 0..4 to 0, 1, 4, 5, 4.
    if (j < plan.head_n) return plan.head_u + j;
    j -= plan.head_n;
    if (j < plan.band_n) return plan.band_start + j % plan.band_len;
    return plan.tail_u + (j - plan.band_n);
}

// The spans of a plan with `skip` pixels cut from its start, `keep` pixels long.
RowSpans clip_plan(const AxisPlan& plan, std::int32_t skip, std::int32_t keep) {
    RowSpans spans;
    // The skip is taken from the head, then the band, then the tail. Inside the band it only moves
    // where the repetition starts, so skipping 5 pixels of a 2-pixel band gives phase 1.
    const std::int32_t head_skip = std::min(skip, plan.head_n);
    spans.head_u = plan.head_u + head_skip;
    spans.head_n = plan.head_n - head_skip;
    skip -= head_skip;
    const std::int32_t band_skip = std::min(skip, plan.band_n);
    spans.band_start = plan.band_start;
    spans.band_len = plan.band_len;
    spans.band_phase = plan.band_len > 0 ? band_skip % plan.band_len : 0;
    spans.band_n = plan.band_n - band_skip;
    skip -= band_skip;
    const std::int32_t tail_skip = std::min(skip, plan.tail_n);
    spans.tail_u = plan.tail_u + tail_skip;
    spans.tail_n = plan.tail_n - tail_skip;

    spans.head_n = std::min(spans.head_n, keep);
    keep -= spans.head_n;
    spans.band_n = std::min(spans.band_n, keep);
    keep -= spans.band_n;
    spans.tail_n = std::min(spans.tail_n, keep);

    // Runs that continue each other in the source are one run: a part drawn at its
    // natural size is then a single copy per row.
    const bool band_wraps = spans.band_phase + spans.band_n > spans.band_len;
    // A whole reference 10 wide at scale 0 drawn 10 wide plans head 0..8 plus the one-pixel band
    // [9, 10). The band starts at 9, where the head ends, so both become one 10-pixel head. When
    // the head is empty, the merged run starts where the band does.
    if (spans.band_n > 0 && !band_wraps && spans.band_start + spans.band_phase == spans.head_u + spans.head_n) {
        spans.head_u = spans.head_n > 0 ? spans.head_u : spans.band_start + spans.band_phase;
        spans.head_n += spans.band_n;
        spans.band_n = 0;
    }
    if (spans.band_n == 0 && spans.tail_n > 0 && spans.tail_u == spans.head_u + spans.head_n) {
        spans.head_u = spans.head_n > 0 ? spans.head_u : spans.tail_u;
        spans.head_n += spans.tail_n;
        spans.tail_n = 0;
    }
    return spans;
}

}  // namespace

AxisPlan plan_axis(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t length) {
    AxisPlan plan;
    const std::int32_t head = b - a, tail = d - c;
    plan.head_u = a;
    plan.band_start = b;
    plan.band_len = c - b;
    if (length > head + tail) {
        plan.head_n = head;
        plan.tail_n = tail;
        plan.tail_u = c;
    } else {
        // Too short for both runs: h + t is length - 1, the head taking the larger half, which
        // leaves at least one band pixel. A side longer than its run hands the excess to the
        // other. With head 4, tail 4 and length 6: h 3, t 2, band_n 1, and tail_u = d - 2 keeps
        // the tail's outer edge.
        std::int32_t h = length / 2, t = (length - 1) / 2;
        if (h > head) {
            t = length - 1 - head;
            h = head;
        }
        if (t > tail) {
            h += t - tail;
            t = tail;
        }
        plan.head_n = std::max(h, 0);
        plan.tail_n = std::max(t, 0);
        plan.tail_u = d - plan.tail_n;
    }
    plan.band_n = std::max(length - plan.head_n - plan.tail_n, 0);
    if (plan.band_len == 0 && plan.band_n > 0) {
        // Without a band the seam pixel stretches: the last of the head, else the
        // first of the tail.
        if (b > a) {
            plan.band_start = b - 1;
        } else {
            plan.band_start = c;
        }
        plan.band_len = 1;
    }
    return plan;
}

void draw(const PictureRef& ref, RenderSurface& surface, Point position, Size size, const RowBlender* blender) {
    if (!ref.well_formed() || ref.natural_size().width <= 0 || ref.natural_size().height <= 0) return;
    const Rect area = intersect(surface.clip(), Rect{position.x, position.y, size.width, size.height});
    if (area.empty()) return;
    // plain owns the default blender and must outlive the loop, since blender then points into it.
    std::unique_ptr<RowBlender> plain;
    if (!blender) {
        plain = plain_copy_blender();
        blender = plain.get();
    }
    const AxisPlan xs = plan_axis(ref.a.x, ref.b.x, ref.c.x, ref.d.x, size.width);
    const AxisPlan ys = plan_axis(ref.a.y, ref.b.y, ref.c.y, ref.d.y, size.height);
    const RowSpans spans = clip_plan(xs, area.x - position.x, area.width);
    const Bitmap& source = *ref.picture->bitmap;
    Bitmap& target = surface.bitmap();
    for (std::int32_t y = area.y; y < area.bottom(); ++y) {
        // u is in the reference's scaled space; with scale 1, source coordinates 6 and 7 both read
        // bitmap row 3.
        const std::int32_t u = source_of(ys, y - position.y);
        blender->blend_row(target.row(y) + area.x, source.row(u >> ref.scale), spans, ref.scale);
    }
}

void draw_scaled(const Bitmap& bitmap, Rect source, RenderSurface& surface, Point position, Size size,
                 const RowBlender& blender) {
    source = intersect(source, Rect{0, 0, bitmap.width(), bitmap.height()});
    if (source.empty() || size.width <= 0 || size.height <= 0) return;
    const Rect area = intersect(surface.clip(), Rect{position.x, position.y, size.width, size.height});
    if (area.empty()) return;
    Bitmap& target = surface.bitmap();
    const bool same_width = source.width == size.width;
    // Source pixels per destination pixel in 10-bit fixed point, computed in 64 bits: 100 source
    // pixels over 200 give 512, so each is drawn twice.
    const std::uint32_t step = static_cast<std::uint32_t>((static_cast<std::uint64_t>(source.width) << 10) /
                                                          static_cast<std::uint64_t>(size.width));
    const std::int32_t skip = area.x - position.x;
    for (std::int32_t y = area.y; y < area.bottom(); ++y) {
        const std::int64_t j = y - position.y;
        const std::int32_t sy = source.y + static_cast<std::int32_t>(j * source.height / size.height);
        const std::uint16_t* row = bitmap.row(sy) + source.x;
        std::uint16_t* out = target.row(y) + area.x;
        if (same_width) {
            blender.copy(out, row + skip, area.width);
        } else {
            // Starting at skip * step makes a left-clipped row read the same source pixels as the
            // unclipped one.
            blender.copy_step(out, row, area.width, static_cast<std::uint32_t>(skip) * step, step);
        }
    }
}

void blit(const Bitmap& bitmap, RenderSurface& surface, Point position, const RowBlender& blender) {
    draw_scaled(bitmap, Rect{0, 0, bitmap.width(), bitmap.height()}, surface, position, bitmap.size(), blender);
}

}  // namespace threadly
