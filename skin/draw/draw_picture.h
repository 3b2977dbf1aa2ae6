// Drawing pictures onto a render surface.
#pragma once

#include "skin/draw/bitmap.h"
#include "skin/draw/blender.h"
#include "skin/draw/geometry.h"
#include "skin/draw/picture.h"
#include "skin/draw/render_surface.h"

namespace threadly {

// How a picture part of head [a, b), band [b, c) and tail [c, d) fills D pixels on one
// axis: the head run, band_n pixels repeating the band, the tail run.
struct AxisPlan {
    std::int32_t head_u = 0;
    std::int32_t head_n = 0;
    std::int32_t band_start = 0;
    std::int32_t band_len = 0;
    std::int32_t band_n = 0;
    std::int32_t tail_u = 0;
    std::int32_t tail_n = 0;
};

AxisPlan plan_axis(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t length);

// Draws the reference into the rectangle, clipped, through the blender (plain copy
// when none is given). An empty or malformed reference draws nothing.
void draw(const PictureRef& ref, RenderSurface& surface, Point position, Size size,
          const RowBlender* blender = nullptr);

// Draws the part `source` of a bitmap stretched (nearest pixel) over a rectangle.
void draw_scaled(const Bitmap& bitmap, Rect source, RenderSurface& surface, Point position, Size size,
                 const RowBlender& blender);

// Draws a whole bitmap at its own size.
void blit(const Bitmap& bitmap, RenderSurface& surface, Point position, const RowBlender& blender);

}  // namespace threadly
