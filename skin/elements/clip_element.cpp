/*
 * Draws the element's children inside a ClipScope over its own rectangle moved by origin, so no
 * child paints outside it.
 */
#include "skin/elements/clip_element.h"

#include "skin/draw/render_surface.h"

namespace threadly {

void ClipElement::draw_children(RenderSurface& surface, Point origin) {
    RenderSurface::ClipScope clip(surface, Point{position_.x + origin.x, position_.y + origin.y}, size_);
    Element::draw_children(surface, origin);
}

}  // namespace threadly
