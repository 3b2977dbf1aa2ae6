/*
 * Runs a show or hide transition over an element's rectangle. start sets the direction, advance
 * moves the progress between 0 and 1 and stops at either end, and draw composes each frame from
 * two snapshots taken on the first draw of a run: the surface as it was under the rectangle, and
 * the element drawn alone on a key-coloured surface. The kind decides how the two are combined:
 * scaled, slid or flipped.
 */
#include "skin/elements/visibility_animation.h"

#include "skin/draw/blender.h"
#include "skin/draw/color.h"
#include "skin/draw/draw_picture.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/element.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace threadly {
namespace {

struct Word {
    std::u16string_view word;
    VisibilityAnimation::Kind kind;
};

// The words create looks up; a word must match exactly.
constexpr Word kWords[] = {
    {u"scale", VisibilityAnimation::Kind::Scale}, {u"pop", VisibilityAnimation::Kind::Pop},
    {u"right", VisibilityAnimation::Kind::Right}, {u"bottom", VisibilityAnimation::Kind::Bottom},
    {u"left", VisibilityAnimation::Kind::Left},   {u"top", VisibilityAnimation::Kind::Top},
    {u"flip", VisibilityAnimation::Kind::Flip},
};

// What the surface shows inside a rectangle; parts outside the surface become the key.
std::unique_ptr<Bitmap> copy_area(const RenderSurface& surface, Rect area) {
    // Rows outside the source stay the key colour, and so do columns clipped at either side;
    // pixels are 16-bit, so a row copies twice its pixel count in bytes.
    auto copy = std::make_unique<Bitmap>(area.width, area.height);
    const Bitmap& source = surface.bitmap();
    for (std::int32_t y = 0; y < copy->height(); ++y) {
        std::uint16_t* out = copy->row(y);
        std::fill_n(out, copy->width(), kColorKey);
        const std::int32_t sy = area.y + y;
        if (sy < 0 || sy >= source.height()) continue;
        const std::int32_t from = std::max(area.x, 0), to = std::min(area.right(), source.width());
        if (to > from) std::memcpy(out + (from - area.x), source.row(sy) + from, static_cast<std::size_t>(to - from) * 2);
    }
    return copy;
}

// A bitmap drawn at a size scaled by a factor, centred in the rectangle.
void draw_centred(const Bitmap& bitmap, RenderSurface& surface, Rect area, double factor_x, double factor_y,
                  const RowBlender& blender) {
    // Example: an area 100 wide with factor 0.25 gives width 25, placed 37 from the left. A size
    // that rounds to zero draws nothing, as scale does at progress 0.
    const auto width = static_cast<std::int32_t>(std::lround(area.width * factor_x));
    const auto height = static_cast<std::int32_t>(std::lround(area.height * factor_y));
    if (width <= 0 || height <= 0) return;
    const Point at{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
    draw_scaled(bitmap, Rect{0, 0, bitmap.width(), bitmap.height()}, surface, at, Size{width, height}, blender);
}

}  // namespace

std::unique_ptr<VisibilityAnimation> VisibilityAnimation::create(std::u16string_view word) {
    for (const Word& w : kWords) {
        if (w.word == word) return std::make_unique<VisibilityAnimation>(w.kind);
    }
    return nullptr;
}

VisibilityAnimation::VisibilityAnimation(Kind kind)
    : kind_(kind), speed_(kind == Kind::Pop || kind == Kind::Flip ? 0.5 : 1.0) {}

VisibilityAnimation::~VisibilityAnimation() = default;

void VisibilityAnimation::start(bool showing) {
    // Only a fresh start resets the progress and drops the snapshots; a reversal while running
    // keeps both.
    if (!running()) {
        t_ = showing ? 0.0 : 1.0;
        previous_.reset();
        picture_.reset();
    }
    direction_ = showing ? 1 : -1;
}

void VisibilityAnimation::advance(double dt) {
    if (!running()) return;
    t_ += direction_ * 5.0 * speed_ * dt;
    if (direction_ > 0 && t_ >= 1.0) {
        t_ = 1.0;
        stop();
    } else if (direction_ < 0 && t_ <= 0.0) {
        t_ = 0.0;
        stop();
    }
}

void VisibilityAnimation::stop() {
    direction_ = 0;
    previous_.reset();
    picture_.reset();
}

void VisibilityAnimation::draw(Element& element, RenderSurface& surface, Point origin) {
    const Rect area{element.position().x + origin.x, element.position().y + origin.y, element.size().width,
                    element.size().height};
    if (area.empty()) return;
    // The snapshots are taken again when they are missing or when the element's size changed.
    if (!previous_ || previous_->size() != element.size()) {
        previous_ = copy_area(surface, area);
        picture_ = std::make_unique<RenderSurface>(element.size());
        // Filled with the key so that whatever the element leaves undrawn shows what was beneath
        // when drawn through the keyed blender.
        fill_all(*picture_, kColorKey);
        element.draw_body(*picture_, Point{-element.position().x, -element.position().y});
    }
    const Bitmap& before = *previous_;
    const Bitmap& self = picture_->bitmap();
    const auto plain = plain_copy_blender();
    const auto keyed = color_key_blender();
    const double t = std::clamp(t_, 0.0, 1.0);

    switch (kind_) {
        case Kind::Scale:
        case Kind::Pop: {
            double factor = t * t;
            if (kind_ == Kind::Pop) {
                const double x = 1.5 * std::numbers::pi * t;
                // Pop overshoots: t = 0 gives 1 - 1 = 0, t = 1 gives x = 1.5 pi and factor 1, and
                // at t = 2/3 x is pi and the factor is 1 + 1/(pi + 1), about 1.24.
                factor = 1.0 - std::cos(x) / (x + 1.0);
            }
            // The old picture is laid down first so the scaled element lands over it.
            blit(before, surface, Point{area.x, area.y}, *plain);
            draw_centred(self, surface, area, factor, factor, *keyed);
            break;
        }
        case Kind::Right:
        case Kind::Left:
        case Kind::Bottom:
        case Kind::Top: {
            RenderSurface::ClipScope clip(surface, Point{area.x, area.y}, Size{area.width, area.height});
            const bool horizontal = kind_ == Kind::Right || kind_ == Kind::Left;
            const double extent = horizontal ? area.width : area.height;
            // The element enters from its side; the previous picture leaves on the other.
            const double sign = (kind_ == Kind::Right || kind_ == Kind::Bottom) ? 1.0 : -1.0;
            // Example for Right, 100 wide, at t = 0.25: the element sits 75 to the right and the
            // old picture 25 to the left, both clipped to the rectangle; at t = 1 the element is
            // in place.
            const auto entering = static_cast<std::int32_t>(std::lround(sign * (1.0 - t) * extent));
            const auto leaving = static_cast<std::int32_t>(std::lround(-sign * t * extent));
            const Point old_at = horizontal ? Point{area.x + leaving, area.y} : Point{area.x, area.y + leaving};
            const Point new_at = horizontal ? Point{area.x + entering, area.y} : Point{area.x, area.y + entering};
            blit(before, surface, old_at, *plain);
            blit(self, surface, new_at, *keyed);
            break;
        }
        case Kind::Flip: {
            // A card turning about its vertical axis: the old face narrows to an edge,
            // then the new face widens from it, over the darkened old picture.
            const double width = std::abs(std::cos(std::numbers::pi * t));
            // |cos(pi t)| is 1 at t = 0, 0 at t = 0.5 and 1 again at t = 1, so the old face
            // narrows during the first half and the element widens during the second.
            blit(before, surface, Point{area.x, area.y}, *fade_level_blender(8));
            if (t < 0.5) {
                draw_centred(before, surface, area, width, 1.0, *plain);
            } else {
                draw_centred(self, surface, area, width, 1.0, *keyed);
            }
            break;
        }
    }
}

}  // namespace threadly
