/*
 * Keeps a drawing target that either owns its bitmap or borrows one, plus a clip rectangle that
 * nested ClipScope objects narrow and then restore. fill keeps to that clip, while fill_all covers
 * the whole bitmap. recreate puts in a new owned bitmap and resets the clip to it, so it must not
 * run while a scope holds a saved clip.
 */
#include "skin/draw/render_surface.h"

#include "platform/log.h"

#include <algorithm>

namespace threadly {

RenderSurface::RenderSurface() : RenderSurface(Size{}) {}

// owned_ is declared before bitmap_ and clip_, so it already exists when they read it.
RenderSurface::RenderSurface(Size size)
    : owned_(std::make_unique<Bitmap>(size.width, size.height)),
      bitmap_(owned_.get()),
      clip_{0, 0, bitmap_->width(), bitmap_->height()} {}

RenderSurface::RenderSurface(Bitmap& borrowed) : bitmap_(&borrowed), clip_{0, 0, borrowed.width(), borrowed.height()} {}

bool RenderSurface::recreate(Size size) {
    size.width = std::max(size.width, 0);
    size.height = std::max(size.height, 0);
    // A 0 x 5 request becomes 0 x 0, so every empty size compares equal to an empty bitmap and
    // nothing is rebuilt.
    if (size.width == 0 || size.height == 0) size = Size{};
    if (size == bitmap_->size()) return false;
    if (clip_depth_ > 0) gluck(u"Clip is in effect, cannot resize", u"RenderSurface::recreate");
    // The old bitmap is freed before the new one is made, so the two are never held at once. A
    // borrowed bitmap is left behind, and drawing goes to the owned one from then on.
    owned_.reset();
    owned_ = std::make_unique<Bitmap>(size.width, size.height);
    bitmap_ = owned_.get();
    clip_ = Rect{0, 0, bitmap_->width(), bitmap_->height()};
    return true;
}

void RenderSurface::release() { recreate(Size{}); }

RenderSurface::ClipScope::ClipScope(RenderSurface& surface, Point position, Size size)
    : surface_(surface), saved_(surface.clip_) {
    ++surface_.clip_depth_;
    // Intersecting with the saved clip means a nested scope can only narrow, never widen, what the
    // outer scope allows.
    surface_.clip_ = intersect(saved_, Rect{position.x, position.y, size.width, size.height});
}

RenderSurface::ClipScope::~ClipScope() {
    // The saved rectangle is put back as it was, not recomputed, which is why scopes must end in
    // reverse order of creation.
    surface_.clip_ = saved_;
    --surface_.clip_depth_;
}

void fill(RenderSurface& surface, Point position, Size size, Color color) {
    const Rect area = intersect(surface.clip(), Rect{position.x, position.y, size.width, size.height});
    if (area.empty()) return;
    const std::uint16_t pixel = to_pixel(color);
    Bitmap& bitmap = surface.bitmap();
    for (std::int32_t y = area.y; y < area.bottom(); ++y) std::fill_n(bitmap.row(y) + area.x, area.width, pixel);
}

void fill_all(RenderSurface& surface, std::uint16_t pixel) {
    Bitmap& bitmap = surface.bitmap();
    for (std::int32_t y = 0; y < bitmap.height(); ++y) std::fill_n(bitmap.row(y), bitmap.width(), pixel);
}

}  // namespace threadly
