/*
 * Loads an image element's picture, mask, alpha, aspect and grow settings and keeps a row blender
 * that matches them. choose_blender runs after load and after every setter, picking the mask
 * blender, then the constant-alpha blender, then a plain copy. The measure methods add the
 * picture's natural size to the base measure only when grow is on. Drawing stretches the picture
 * over the element's rectangle. With aspect kept, it instead scales the picture's part to the
 * largest fitting size and centres it.
 */
#include "skin/elements/image_element.h"

#include "skin/draw/draw_picture.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/attribute_names.h"
#include "skin/file/properties.h"

#include <algorithm>

namespace threadly {

void ImageElement::load(const Properties& properties, const Node& node) {
    Element::load(properties, node);
    src_ = properties.get_picture(node, attr::kSrc, PictureRef{});
    mask_ = properties.get_picture(node, attr::kMask, PictureRef{});
    alpha_ = properties.get_int(node, attr::kAlpha, kNoAlpha);
    save_aspect_ratio_ = properties.get_int(node, attr::kSaveAspectRatio, 0) != 0;
    grow_ = properties.get_int(node, attr::kGrow, 0) != 0;
    // The blender depends on the mask and alpha just read, so it has to be chosen after them.
    choose_blender();
}

void ImageElement::choose_blender() {
    blender_.reset();
    // A picture and its mask are blended pixel for pixel at one density: when only one
    // of them has a variant for this screen, both are drawn replicated.
    if (!mask_.empty() && !src_.empty() && mask_.scale != src_.scale) {
        const std::uint32_t scale = std::max(mask_.scale, src_.scale);
        src_ = src_.replicated(scale);
        mask_ = mask_.replicated(scale);
    }
    // The mask is used only when its size matches the picture's; otherwise the checks below take
    // over.
    if (!mask_.empty() && mask_.natural_size() == src_.natural_size()) blender_ = mask_blender(src_, mask_);
    if (!blender_ && alpha_ != kNoAlpha) blender_ = constant_alpha_blender(alpha_);
    // The order gives the mask first claim, then alpha, then a plain copy, so blender_ is never
    // null after this.
    if (!blender_) blender_ = plain_copy_blender();
}

void ImageElement::set_picture(PictureRef picture) {
    src_ = std::move(picture);
    // A mask whose size no longer matches the new picture is cleared instead of kept.
    if (mask_.natural_size() != src_.natural_size()) mask_ = PictureRef{};
    choose_blender();
    // The new picture can change the natural size that the measure methods report, so layout is
    // redone. set_mask only redraws because the mask is never measured.
    invalidate_layout();
    set_needs_drawing();
}

void ImageElement::set_mask(PictureRef mask) {
    mask_ = std::move(mask);
    choose_blender();
    set_needs_drawing();
}

void ImageElement::set_grow(bool grow) {
    // An unchanged value returns early, which avoids a needless relayout.
    if (grow == grow_) return;
    grow_ = grow;
    invalidate_layout();
}

void ImageElement::measure_x(Measure& measure) {
    Element::measure_x(measure);
    if (!grow_) return;
    const std::int32_t width = src_.natural_size().width;
    measure.preferred = std::max(measure.preferred, width);
    measure.minimum = std::max(measure.minimum, width);
}

void ImageElement::measure_y(Measure& measure) {
    Element::measure_y(measure);
    if (!grow_) return;
    const Size natural = src_.natural_size();
    std::int32_t height = natural.height;
    // Requiring natural.width > 0 prevents a division by zero, and the 64-bit product avoids
    // overflow. For example, a 200x100 picture in an element 50 wide measures 25 high.
    if (save_aspect_ratio_ && natural.width > size_.width && natural.width > 0)
        height = static_cast<std::int32_t>(std::int64_t{size_.width} * natural.height / natural.width);
    measure.preferred = std::max(measure.preferred, height);
    measure.minimum = std::max(measure.minimum, height);
}

void ImageElement::draw_children(RenderSurface& surface, Point origin) {
    if (src_.empty()) return;
    const Point at{position_.x + origin.x, position_.y + origin.y};
    const Size natural = src_.natural_size();
    // A degenerate natural size takes this stretched path, which keeps the divisions below safe.
    if (!save_aspect_ratio_ || natural == size_ || natural.width <= 0 || natural.height <= 0) {
        threadly::draw(src_, surface, at, size_, blender_.get());
        return;
    }
    if (!src_.well_formed()) return;
    // The largest size of the part's proportions that fits, centred.
    Size fitted = size_;
    // Cross-multiplying compares the two aspect ratios without division. For a 100x100 element and
    // a 200x100 picture, 10000 <= 20000, so the width stays 100 and the height becomes 100*100/200
    // = 50.
    if (std::int64_t{size_.width} * natural.height <= std::int64_t{size_.height} * natural.width) {
        fitted.height = static_cast<std::int32_t>(std::int64_t{natural.height} * size_.width / natural.width);
    } else {
        fitted.width = static_cast<std::int32_t>(std::int64_t{natural.width} * size_.height / natural.height);
    }
    const std::uint32_t s = src_.scale;
    // The part is given by its corners a and d, each shifted right by the picture's scale, and
    // turned into an origin plus a width and height.
    const Rect part{src_.a.x >> s, src_.a.y >> s, (src_.d.x - src_.a.x) >> s, (src_.d.y - src_.a.y) >> s};
    // Half of the unused space goes on each side, and integer division puts any odd pixel after
    // the image. In the example above the image is drawn at y + 25.
    draw_scaled(*src_.picture->bitmap, part, surface,
                Point{at.x + (size_.width - fitted.width) / 2, at.y + (size_.height - fitted.height) / 2}, fitted,
                *blender_);
}

}  // namespace threadly
