// "image": a picture part ("src") drawn into the element's rectangle, stretched by its
// bands; through the mask blender when "mask" names a part of the same size, else
// the constant-alpha blender of "alpha" when given, else a plain copy. With
// "save_aspect_ratio" the part keeps its proportions, fitted inside and centred.
#pragma once

#include "skin/draw/blender.h"
#include "skin/draw/color.h"
#include "skin/draw/picture.h"
#include "skin/elements/element.h"

#include <memory>

namespace threadly {

class ImageElement : public Element {
public:
    void load(const Properties& properties, const Node& node) override;
    void draw_children(RenderSurface& surface, Point origin) override;
    // With "grow" the picture's size counts: its width on both horizontal values; its
    // height (or, with "save_aspect_ratio" and a picture wider than the element, the
    // height that keeps its proportions at the present width) on both vertical ones.
    void measure_x(Measure& measure) override;
    void measure_y(Measure& measure) override;

    const PictureRef& picture() const { return src_; }
    // A new picture, drawn with the same alpha (a mask no longer fits and is dropped).
    void set_picture(PictureRef picture);
    // A mask part of the picture's size: drawn through the mask blender.
    void set_mask(PictureRef mask);
    bool grows() const { return grow_; }
    void set_grow(bool grow);
    bool keeps_aspect_ratio() const { return save_aspect_ratio_; }

private:
    void choose_blender();

    PictureRef src_;
    PictureRef mask_;
    std::uint32_t alpha_ = kNoAlpha;
    bool save_aspect_ratio_ = false;
    bool grow_ = false;
    std::unique_ptr<RowBlender> blender_;
};

}  // namespace threadly
