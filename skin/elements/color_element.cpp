/*
 * Fills the element's rectangle with one colour instead of drawing children; the colour comes from
 * "color", with opaque black as the default.
 */
#include "skin/elements/color_element.h"

#include "skin/draw/render_surface.h"
#include "skin/elements/attribute_names.h"
#include "skin/file/properties.h"

namespace threadly {

void ColorElement::load(const Properties& properties, const Node& node) {
    Element::load(properties, node);
    color_ = properties.get_color(node, attr::kColor, Color{0, 0, 0, 255});
}

void ColorElement::draw_children(RenderSurface& surface, Point origin) {
    fill(surface, Point{position_.x + origin.x, position_.y + origin.y}, size_, color_);
}

void ColorElement::set_color(Color color) {
    // An equal colour returns early, so the ancestors are not marked for drawing.
    if (color == color_) return;
    color_ = color;
    set_needs_drawing();
}

}  // namespace threadly
