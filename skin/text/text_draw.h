// Measuring and drawing one line of text in a font.
//
// Text is UTF-16; a surrogate pair is one character and a lone surrogate draws as
// U+FFFD. Control characters take no room. Glyphs are anti-aliased and blended
// straight onto the RGB565 surface.
#pragma once

#include "skin/draw/color.h"
#include "skin/draw/geometry.h"
#include "skin/draw/render_surface.h"
#include "skin/text/font.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace threadly {

struct TextExtent {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fit = 0;
};

// Width of the text and the font's height. With max_width >= 0, fit is how many UTF-16
// code units fit in it (never half a pair); otherwise fit is the whole length. With
// prefix_widths, for every code unit i the width of text[0..i] (both halves of a
// surrogate pair hold the pair's end width). A null font measures 0 x 0.
TextExtent text_extent(const FontRep* font, std::u16string_view text, std::int32_t max_width = -1,
                       std::vector<std::int32_t>* prefix_widths = nullptr);

enum class TextHAlign { Left = 0, Center = 1, Right = 2, Justify = 3 };  // Justify draws as Left
enum class TextVAlign { Top = 0, VCenter = 1, Bottom = 2 };

// One line into the rectangle (position, size), clipped to it and to the surface's
// clip rectangle. The line is placed by the alignments (vertically by the font's
// height). With ellipsis, a line wider than the rectangle is cut at the end and "..."
// put after what fits. Empty text, a null font or a font without face draw nothing.
void draw_text(const FontRep* font, RenderSurface& surface, Color color, std::u16string_view text,
               Point position, Size size, TextHAlign halign, TextVAlign valign, bool ellipsis);

}  // namespace threadly
