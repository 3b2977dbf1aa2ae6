// A target for drawing: a bitmap (owned or borrowed) and the clip rectangle that
// every drawing operation keeps to.
#pragma once

#include "skin/draw/bitmap.h"
#include "skin/draw/color.h"
#include "skin/draw/geometry.h"

#include <memory>

namespace threadly {

class RenderSurface {
public:
    RenderSurface();
    explicit RenderSurface(Size size);
    // Draws into a bitmap that someone else owns (the display's frame).
    explicit RenderSurface(Bitmap& borrowed);
    RenderSurface(const RenderSurface&) = delete;
    RenderSurface& operator=(const RenderSurface&) = delete;

    // A new bitmap of the size: false when the size is unchanged. Resizing while a
    // clip scope is open is a programming error that ends the process.
    bool recreate(Size size);
    // Releases the bitmap (a 0 x 0 surface remains).
    void release();

    Bitmap& bitmap() { return *bitmap_; }
    const Bitmap& bitmap() const { return *bitmap_; }
    Size size() const { return bitmap_->size(); }
    const Rect& clip() const { return clip_; }
    unsigned clip_depth() const { return clip_depth_; }

    // Narrows the clip to its intersection with a rectangle for the scope's lifetime.
    // Scopes nest strictly.
    class ClipScope {
    public:
        ClipScope(RenderSurface& surface, Point position, Size size);
        ~ClipScope();
        ClipScope(const ClipScope&) = delete;
        ClipScope& operator=(const ClipScope&) = delete;

    private:
        RenderSurface& surface_;
        Rect saved_;
    };

private:
    std::unique_ptr<Bitmap> owned_;
    Bitmap* bitmap_;
    Rect clip_;
    unsigned clip_depth_ = 0;
};

// A solid rectangle, clipped.
void fill(RenderSurface& surface, Point position, Size size, Color color);
// Every pixel of the surface, ignoring the clip.
void fill_all(RenderSurface& surface, std::uint16_t pixel);

}  // namespace threadly
