// "clip": a plain element whose children are clipped to its rectangle.
#pragma once

#include "skin/elements/element.h"

namespace threadly {

class ClipElement : public Element {
public:
    void draw_children(RenderSurface& surface, Point origin) override;
};

}  // namespace threadly
