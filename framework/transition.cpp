/*
 * Builds the frames of a screen change on 16-bit pixel bitmaps. A ScreenTransition keeps its own
 * copy of the screen being left and a picture of the form; advance moves elapsed time toward one
 * end or the other depending on direction, position maps that through an ease-out curve, and draw
 * either shifts both pictures by that fraction or blends them. copy_surface is a clipped copy at
 * an offset, blend mixes channels with a weight of 0 to 32, and darken scales channels by
 * level/16.
 */
#include "framework/transition.h"

#include "framework/form.h"
#include "skin/draw/color.h"

#include <algorithm>
#include <cstring>

namespace threadly {
namespace {

// Clipped to the destination on both axes. Example: source and target 100 wide, dx = -30: left 0,
// right 70, so source columns 30..99 land in target columns 0..69.
void copy_surface(const Bitmap& from, Bitmap& to, std::int32_t dx, std::int32_t dy) {
    const std::int32_t left = std::max(0, dx), right = std::min(to.width(), dx + from.width());
    // The source lies wholly to the left or right of the target.
    if (right <= left) return;
    for (std::int32_t y = std::max(0, dy); y < std::min(to.height(), dy + from.height()); ++y)
        std::memcpy(to.row(y) + left, from.row(y - dy) + (left - dx), sizeof(std::uint16_t) * (right - left));
}

// Each channel mixed: weight 0 keeps a, 32 gives b.
void blend(const Bitmap& a, const Bitmap& b, Bitmap& to, std::uint32_t weight) {
    const std::int32_t w = std::min({a.width(), b.width(), to.width()});
    const std::int32_t h = std::min({a.height(), b.height(), to.height()});
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint16_t* pa = a.row(y);
        const std::uint16_t* pb = b.row(y);
        std::uint16_t* out = to.row(y);
        for (std::int32_t x = 0; x < w; ++x) {
            // The shift by 5 divides by 32. Example, weight 8: a*24 + b*8, then /32, gives three
            // quarters of a and one quarter of b.
            const std::uint32_t r = (red_of(pa[x]) * (32 - weight) + red_of(pb[x]) * weight) >> 5;
            const std::uint32_t g = (green_of(pa[x]) * (32 - weight) + green_of(pb[x]) * weight) >> 5;
            const std::uint32_t bl = (blue_of(pa[x]) * (32 - weight) + blue_of(pb[x]) * weight) >> 5;
            out[x] = pack_channels(r, g, bl);
        }
    }
}

}  // namespace

void darken(Bitmap& bitmap, int level) {
    // Level 16 or above leaves the bitmap untouched; a negative level is treated as 0, scaling
    // every channel to 0.
    if (level >= 16) return;
    const std::uint32_t l = static_cast<std::uint32_t>(std::max(0, level));
    for (std::int32_t y = 0; y < bitmap.height(); ++y) {
        std::uint16_t* row = bitmap.row(y);
        for (std::int32_t x = 0; x < bitmap.width(); ++x) {
            const std::uint16_t p = row[x];
            // Example, level 8: a red channel of 20 becomes 20*8 >> 4 = 10.
            row[x] = pack_channels(red_of(p) * l >> 4, green_of(p) * l >> 4, blue_of(p) * l >> 4);
        }
    }
}

std::unique_ptr<ScreenTransition> ScreenTransition::create(std::u16string_view kind, double seconds, Form& form,
                                                           const RenderSurface& from, bool backwards) {
    Kind k;
    if (kind == u"slide_left") k = Kind::SlideLeft;
    else if (kind == u"slide_right") k = Kind::SlideRight;
    else if (kind == u"slide_up") k = Kind::SlideUp;
    else if (kind == u"slide_down") k = Kind::SlideDown;
    else if (kind == u"fade") k = Kind::Fade;
    else return nullptr;
    // A duration of zero or less gets no transition, which also keeps position() from dividing by
    // zero.
    if (seconds <= 0) return nullptr;
    return std::make_unique<ScreenTransition>(k, seconds, form, from, backwards);
}

// A backward transition starts at the full duration, showing the form, and runs down toward 0.
ScreenTransition::ScreenTransition(Kind kind, double seconds, Form& form, const RenderSurface& from, bool backwards)
    : kind_(kind), duration_(seconds), elapsed_(backwards ? seconds : 0), backwards_(backwards), form_(&form),
      from_(from.size()) {
    // The pixels are copied into from_, sized like the source, so the caller's surface may change
    // afterwards.
    copy_surface(from.bitmap(), from_.bitmap(), 0, 0);
    take_form_picture(from.size());
}

void ScreenTransition::take_form_picture(Size size) {
    // A hidden form (closing, or reversed while closing) keeps its last picture.
    if (!form_->shown() && picture_.size() == size) return;
    // The form is drawn offset by minus its own position, so its top-left corner lands at (0,0) of
    // picture_; areas it does not cover stay at 0.
    picture_.recreate(size);
    fill_all(picture_, 0);
    form_->draw_body(picture_, Point{-form_->position().x, -form_->position().y});
}

bool ScreenTransition::advance(double dt) {
    // reverse() only flips backwards_, so elapsed_ carries on from where it is and the motion
    // retraces its path.
    elapsed_ += backwards_ ? -dt : dt;
    elapsed_ = std::clamp(elapsed_, 0.0, duration_);
    // Steps of dt add up with rounding: a nanosecond short counts as there.
    constexpr double kSlack = 1e-9;
    return backwards_ ? elapsed_ <= kSlack : elapsed_ >= duration_ - kSlack;
}

double ScreenTransition::position() const {
    const double t = elapsed_ / duration_;
    // Example: t = 0.5 gives 1 - 0.25 = 0.75.
    return 1 - (1 - t) * (1 - t);  // ease-out: fast start, gentle stop
}

void ScreenTransition::draw(RenderSurface& target) {
    // Retaken each frame, so a shown form's changes appear during the transition.
    take_form_picture(target.size());
    Bitmap& out = target.bitmap();
    const double p = position();
    const std::int32_t w = out.width(), h = out.height();
    // Rounds to the nearest pixel. Example: w = 240, p = 0.75 gives 180.
    const auto at = [](std::int32_t length, double part) { return static_cast<std::int32_t>(length * part + 0.5); };
    switch (kind_) {
    case Kind::SlideLeft:
        // The old screen moves left by at(w,p) while the form follows from the right edge.
        // Example: w = 240, p = 0.75: old picture at x = -180, form at x = 60.
        copy_surface(from_.bitmap(), out, -at(w, p), 0);
        copy_surface(picture_.bitmap(), out, w - at(w, p), 0);
        break;
    case Kind::SlideRight:
        copy_surface(from_.bitmap(), out, at(w, p), 0);
        copy_surface(picture_.bitmap(), out, at(w, p) - w, 0);
        break;
    case Kind::SlideUp:
        copy_surface(from_.bitmap(), out, 0, -at(h, p));
        copy_surface(picture_.bitmap(), out, 0, h - at(h, p));
        break;
    case Kind::SlideDown:
        copy_surface(from_.bitmap(), out, 0, at(h, p));
        copy_surface(picture_.bitmap(), out, 0, at(h, p) - h);
        break;
    case Kind::Fade:
        // Example: p = 0.5 gives weight 16, an even mix of both pictures.
        blend(from_.bitmap(), picture_.bitmap(), out, static_cast<std::uint32_t>(at(32, p)));
        break;
    }
}

}  // namespace threadly
