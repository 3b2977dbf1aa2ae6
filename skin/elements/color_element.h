// "color": a solid rectangle of the colour "color".
#pragma once

#include "skin/draw/color.h"
#include "skin/elements/element.h"

namespace threadly {

class ColorElement : public Element {
public:
    void load(const Properties& properties, const Node& node) override;
    void draw_children(RenderSurface& surface, Point origin) override;

    Color color() const { return color_; }
    void set_color(Color color);

private:
    Color color_{0, 0, 0, 255};
};

}  // namespace threadly
