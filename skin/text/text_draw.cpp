/*
 * Measures and draws one UTF-16 line. text_extent decodes each character, sums the font's
 * advances, records where the width first passes a limit and can fill per-code-unit prefix widths.
 * draw_text measures with it, optionally cuts the text and appends dots, places the line by the
 * alignments, then blends each glyph through blend_glyph inside the clip and draws the underline.
 * Justify gets no offset and so lands where Left does.
 */
#include "skin/text/text_draw.h"

#include <algorithm>
#include <string>

namespace threadly {
namespace {

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character starting at text[i] and how many code units it takes.
char32_t decode_at(std::u16string_view text, std::size_t i, std::size_t& units) {
    const char16_t c = text[i];
    units = 1;
    // Any unit outside the surrogate range is a whole character by itself.
    if (c < 0xD800 || c > 0xDFFF) return c;
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
        units = 2;
        // For example, D83D DE00 gives 0x3D << 10 = 0xF400, plus 0x200, plus 0x10000 = U+1F600.
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    // A low surrogate alone, or a high one not followed by a low one, decodes as U+FFFD and takes
    // one unit.
    return 0xFFFD;
}

constexpr std::u16string_view kEllipsis = u"...";

// Blends one glyph's coverage in the colour onto the surface inside the clip. The
// channels are spread over a 32-bit word (green high, red and blue low) so one
// multiply blends all three at 5-bit precision.
void blend_glyph(Bitmap& bitmap, const Rect& clip, const Glyph& glyph, std::int32_t x0, std::int32_t y0,
                 std::uint16_t pixel) {
    const Rect area = intersect(clip, Rect{x0, y0, glyph.width, glyph.height});
    if (area.empty()) return;
    const std::uint32_t spread = spread_pixel(pixel);
    for (std::int32_t y = area.y; y < area.bottom(); ++y) {
        // Coverage is stored row by row, glyph.width bytes per row, so the row is offset by the
        // clipped start column.
        const std::uint8_t* cover = glyph.coverage.data() + static_cast<std::size_t>(y - y0) * glyph.width + (area.x - x0);
        std::uint16_t* dst = bitmap.row(y) + area.x;
        for (std::int32_t k = 0; k < area.width; ++k) {
            const std::uint32_t a = cover[k];
            if (a == 0) continue;
            if (a == 255) {
                dst[k] = pixel;
                continue;
            }
            // Coverage is scaled to 0..32 with rounding: 128 gives (4096 + 128) / 255 = 16, and 1
            // gives 0, so faint pixels leave the background as it is.
            const std::uint32_t alpha = (a * 32 + 128) / 255;  // 0..32
            const std::uint32_t back = spread_pixel(dst[k]);
            // kSpreadMask keeps only the channel fields of the blended word before it is packed
            // back into a pixel.
            const std::uint32_t mixed = ((((spread - back) * alpha) >> 5) + back) & kSpreadMask;
            dst[k] = join_pixel(mixed);
        }
    }
}

}  // namespace

TextExtent text_extent(const FontRep* font, std::u16string_view text, std::int32_t max_width,
                       std::vector<std::int32_t>* prefix_widths) {
    TextExtent extent;
    extent.fit = static_cast<std::int32_t>(text.size());
    if (prefix_widths) prefix_widths->resize(text.size());
    if (!font) {
        if (prefix_widths) std::fill(prefix_widths->begin(), prefix_widths->end(), 0);
        return extent;
    }
    extent.height = font->height();
    std::int32_t width = 0;
    // A negative max_width turns fitting off, so fit stays at the full length.
    bool fitting = max_width >= 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char16_t unit = text[i];
        const char32_t c = (unit < 0xD800 || unit > 0xDFFF) ? unit : decode_at(text, i, units);
        width += font->advance(c);
        // fit becomes the index of the first character that overflows, which is the count of units
        // that fit; with advances 5, 5, 5 and max 12 the widths are 5, 10, 15 and fit is 2.
        if (fitting && width > max_width) {
            extent.fit = static_cast<std::int32_t>(i);
            fitting = false;
        }
        if (prefix_widths) {
            (*prefix_widths)[i] = width;
            // Both halves of a pair get the pair's end width.
            if (units == 2) (*prefix_widths)[i + 1] = width;
        }
        i += units;
    }
    extent.width = width;
    return extent;
}

void draw_text(const FontRep* font, RenderSurface& surface, Color color, std::u16string_view text,
               Point position, Size size, TextHAlign halign, TextVAlign valign, bool ellipsis) {
    if (text.empty() || !font || !font->has_face()) return;
    const Rect clip = intersect(surface.clip(), Rect{position.x, position.y, size.width, size.height});
    if (clip.empty()) return;

    std::u16string shortened;
    std::int32_t width = text_extent(font, text).width;
    // For example, a 100-pixel text in an 80-pixel box with 12-pixel dots keeps what fits in 68
    // pixels and then adds the dots.
    if (ellipsis && width > size.width) {
        const std::int32_t dots = text_extent(font, kEllipsis).width;
        const TextExtent fit = text_extent(font, text, std::max(0, size.width - dots));
        std::size_t keep = static_cast<std::size_t>(fit.fit);
        // Blanks before the dots only push them away from the words.
        while (keep > 0 && (text[keep - 1] == u' ' || text[keep - 1] == u'\t')) --keep;
        shortened.assign(text.substr(0, keep));
        shortened += kEllipsis;
        text = shortened;
        // The shortened text is measured again because the alignment below needs the width of what
        // is actually drawn.
        width = text_extent(font, text).width;
    }

    std::int32_t x = position.x;
    if (halign == TextHAlign::Center) {
        // When the text is wider than the box the offset is negative, so a centred line overflows
        // on both sides and the clip trims it.
        x += (size.width - width) / 2;
    } else if (halign == TextHAlign::Right) {
        x += size.width - width;
    }
    std::int32_t y = position.y;
    if (valign == TextVAlign::VCenter) {
        y += (size.height - font->height()) / 2;
    } else if (valign == TextVAlign::Bottom) {
        y += size.height - font->height();
    }
    const std::int32_t baseline = y + font->ascent();
    const std::uint16_t pixel = to_pixel(color);
    Bitmap& bitmap = surface.bitmap();

    std::int32_t pen = x;
    // Glyphs reach at most about one em past their pen on either side.
    const std::int32_t reach = std::max(font->height(), 1) * 2;
    // Drawing stops once the pen is a reach past the clip's right edge, since no later glyph can
    // touch the clip.
    for (std::size_t i = 0; i < text.size() && pen - reach < clip.right();) {
        std::size_t units = 1;
        const char32_t c = decode_at(text, i, units);
        i += units;
        const Glyph& glyph = font->glyph(c);
        // Glyphs well left of the clip are not blended, but their advance still moves the pen.
        if (pen + reach >= clip.x && !glyph.coverage.empty())
            blend_glyph(bitmap, clip, glyph, pen + glyph.left, baseline - glyph.top, pixel);
        pen += glyph.advance;
    }
    if (font->desc().underline) {
        // The underline spans the measured line width and is clipped like the glyphs.
        const Rect line = intersect(clip, Rect{x, baseline + font->underline_offset(), width, font->underline_thickness()});
        for (std::int32_t row = line.y; row < line.bottom(); ++row)
            std::fill_n(bitmap.row(row) + line.x, line.width, pixel);
    }
}

}  // namespace threadly
