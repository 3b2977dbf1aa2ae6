/*
 * Tests font creation and text drawing on 16-bit surfaces. It covers pixel heights from point size
 * and multiplier, a cache that shares one font per exact description, and measurement in UTF-16
 * code units that keeps surrogate pairs whole. It also checks that drawing stays inside both the
 * target rectangle and the surface clip. Each drawing test paints a Canvas white, draws black
 * text, then reads back which pixels changed: their count, their bounding rectangle, or a
 * pixel-for-pixel comparison with another canvas.
 */
#include "skin/draw/render_surface.h"
#include "skin/text/font.h"
#include "skin/text/text_draw.h"

#include <gtest/gtest.h>

#include <string>

namespace threadly::testing {
namespace {

// Builds a description from size and multiplier, the face defaulting to Tahoma and every other
// field left at its default.
FontDesc desc_of(std::int32_t size, std::int32_t multiplier = 1, std::u16string face = u"Tahoma") {
    FontDesc desc;
    desc.size = size;
    desc.multiplier = multiplier;
    desc.face = std::move(face);
    return desc;
}

constexpr Color kInk{0, 0, 0, 255};
// The white every Canvas starts with; any other pixel counts as ink.
constexpr std::uint16_t kPaper = 0xFFFF;

// A white surface and the bounds of what was drawn on it.
struct Canvas {
    RenderSurface surface;
    // fill_all paints the surface white before any drawing.
    explicit Canvas(Size size) : surface(size) { fill_all(surface, kPaper); }

    // Counts every pixel that differs from white.
    int inked() const {
        int n = 0;
        for (int y = 0; y < surface.size().height; ++y)
            for (int x = 0; x < surface.size().width; ++x) n += surface.bitmap().pixel(x, y) != kPaper;
        return n;
    }
    // The smallest rectangle holding every changed pixel; empty when none changed.
    Rect ink() const {
        // Starts with inverted bounds so the first inked pixel sets all four; if right is still
        // below 0 afterwards, nothing was drawn.
        int left = surface.size().width, top = surface.size().height, right = -1, bottom = -1;
        for (int y = 0; y < surface.size().height; ++y)
            for (int x = 0; x < surface.size().width; ++x)
                if (surface.bitmap().pixel(x, y) != kPaper) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return right < 0 ? Rect{} : Rect{left, top, right - left + 1, bottom - top + 1};
    }
    // Reads other at this canvas's coordinates, so other must be at least as large.
    bool same_pixels(const Canvas& other) const {
        for (int y = 0; y < surface.size().height; ++y)
            for (int x = 0; x < surface.size().width; ++x)
                if (surface.bitmap().pixel(x, y) != other.surface.bitmap().pixel(x, y)) return false;
        return true;
    }
};

bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

TEST(FontTest, PixelHeightsFollowTheTableThenNinetySixSeventySeconds) {
    struct Case {
        std::int32_t size, multiplier, pixels;
    };
    // 12 × 4 gives 48 points, and 48 × 96 / 72 = 64 pixels; 19 × 96 / 72 = 25.3 gives 25. A size
    // of 1 << 30 times 4 saturates at INT32_MAX instead of wrapping.
    for (const Case& c : {Case{10, 2, 26}, Case{9, 2, 24}, Case{2, 1, 3}, Case{0, 2, 0}, Case{19, 1, 25},
                          Case{12, 4, 64}, Case{1 << 30, 4, 2147483647}}) {
        EXPECT_EQ(font_pixel_height(c.size, c.multiplier), c.pixels) << c.size << " x " << c.multiplier;
    }
    const auto ten = font_for(desc_of(10, 2));
    EXPECT_EQ(ten->pixel_height(), 26);
    ASSERT_TRUE(ten->has_face());
    // The line is taller than the characters by the leading inside it.
    EXPECT_GT(ten->height(), 26);
    EXPECT_GT(ten->descent(), 0);
    EXPECT_EQ(ten->internal_leading(), ten->height() - 26);
    EXPECT_LT(font_for(desc_of(2))->height(), ten->height());
}

TEST(FontTest, SizeZeroMakesAFontWithoutFaceThatMeasuresAndDrawsNothing) {
    // Size 0 gives a font without a face, whose metrics are all zero.
    const auto none = font_for(desc_of(0));
    EXPECT_FALSE(none->has_face());
    EXPECT_EQ(none->height(), 0);
    EXPECT_EQ(none->descent(), 0);
    EXPECT_EQ(none->internal_leading(), 0);
    // With nothing taking room, all three code units fit a width of 10, and the measured width is
    // 0.
    const TextExtent extent = text_extent(none.get(), u"abc", 10);
    EXPECT_EQ(extent.width, 0);
    EXPECT_EQ(extent.fit, 3);
    Canvas canvas(Size{40, 20});
    draw_text(none.get(), canvas.surface, kInk, u"abc", Point{}, Size{40, 20}, TextHAlign::Left, TextVAlign::Top,
              false);
    EXPECT_EQ(canvas.inked(), 0);
    // A null font measures as zero too.
    const TextExtent null_font = text_extent(nullptr, u"abc");
    EXPECT_EQ(null_font.width, 0);
    EXPECT_EQ(null_font.height, 0);
}

TEST(FontTest, EqualDescriptionsShareOneFontAndTheFaceIsComparedExactly) {
    // Fonts come from a cache keyed by the whole description. An equal description returns the
    // same pointer, while a face differing only in case, another multiplier or bold gives a new
    // font.
    const auto a = font_for(desc_of(11, 2));
    EXPECT_EQ(font_for(desc_of(11, 2)), a);
    const auto lower = font_for(desc_of(11, 2, u"tahoma"));
    EXPECT_NE(lower, a);
    EXPECT_EQ(lower->desc().face, u"tahoma");
    EXPECT_NE(font_for(desc_of(11, 1)), a);
    FontDesc bold = desc_of(11, 2);
    bold.bold = true;
    EXPECT_NE(font_for(bold), a);
    // font_with_size keeps a's multiplier of 2 and lands on the cached 7 × 2 font.
    EXPECT_EQ(font_with_size(*a, 7), font_for(desc_of(7, 2)));
}

TEST(FontTest, ALongFaceNameIsLookedUpByItsFirstThirtyOneCharacters) {
    const std::u16string forty = u"Noto Sans Abcdefghijklmnopqrstuvwxyz0123";
    ASSERT_EQ(forty.size(), 40u);
    // The description keeps all 40 characters, while the lookup uses the first 31 code units.
    const auto font = font_for(desc_of(10, 1, forty));
    EXPECT_EQ(font->desc().face, forty);
    EXPECT_EQ(font->lookup_name(), forty.substr(0, 31));
    // Still a font: the closest installed face stands in.
    EXPECT_TRUE(font->has_face());
    EXPECT_FALSE(font->face_name().empty());
}

TEST(FontTest, PrefixWidthsGrowAndFitCountsCodeUnits) {
    const auto font = font_for(desc_of(10, 1));
    // Code units: a 0, b 1, space 2, the pair 3 and 4, c 5.
    const std::u16string text = u"ab \U0001F600c";  // a surrogate pair at 3, 4
    std::vector<std::int32_t> widths;
    // -1 sets no width limit; widths receives one running total per code unit.
    const TextExtent all = text_extent(font.get(), text, -1, &widths);
    ASSERT_EQ(widths.size(), text.size());
    EXPECT_EQ(all.height, font->height());
    EXPECT_EQ(widths.back(), all.width);
    for (std::size_t i = 1; i < widths.size(); ++i) EXPECT_GE(widths[i], widths[i - 1]) << i;
    // The pair's first half already carries the whole emoji's width.
    EXPECT_GT(widths[3], widths[2]);
    EXPECT_EQ(widths[4], widths[3]);  // both halves of the pair end at the pair
    // A limit of exactly widths[1] fits a and b; one pixel less fits only a.
    EXPECT_EQ(text_extent(font.get(), text, widths[1]).fit, 2);
    EXPECT_EQ(text_extent(font.get(), text, widths[1] - 1).fit, 1);
    EXPECT_EQ(text_extent(font.get(), text, 0).fit, 0);
    // The pair fits whole or not at all.
    EXPECT_EQ(text_extent(font.get(), text, widths[3] - 1).fit, 3);
    EXPECT_EQ(text_extent(font.get(), text, widths[3]).fit, 5);
    // Control characters take no room; a lone surrogate measures like a character.
    EXPECT_EQ(text_extent(font.get(), u"a\tb\r").width, text_extent(font.get(), u"ab").width);
    EXPECT_GT(text_extent(font.get(), std::u16string(1, char16_t(0xDC00))).width, 0);
}

TEST(FontTest, TextIsDrawnAntiAliasedInsideTheRectangleAndTheClip) {
    const auto font = font_for(desc_of(10, 2));
    Canvas canvas(Size{300, 80});
    // The box spans x 20 to 219 and y 10 to 59.
    const Rect box{20, 10, 200, 50};
    draw_text(font.get(), canvas.surface, kInk, u"Hello, World", Point{box.x, box.y}, Size{box.width, box.height},
              TextHAlign::Left, TextVAlign::Top, false);
    const Rect ink = canvas.ink();
    ASSERT_FALSE(ink.empty());
    EXPECT_TRUE(inside(ink, box));
    EXPECT_LE(ink.x - box.x, 3);
    // Ink starts within 3 pixels of the box's left edge and ends at most one pixel past the
    // measured width.
    EXPECT_LE(ink.right(), box.x + text_extent(font.get(), u"Hello, World").width + 1);
    // Edges are blended, not just on and off.
    bool partial = false;
    for (int y = ink.y; y < ink.bottom(); ++y)
        for (int x = ink.x; x < ink.right(); ++x) {
            const std::uint16_t p = canvas.surface.bitmap().pixel(x, y);
            // A pixel that is neither paper nor pure black can only come from blending.
            partial |= p != kPaper && p != 0;
        }
    EXPECT_TRUE(partial);

    // A narrower clip keeps everything inside it; the rectangle clips too.
    Canvas clipped(Size{300, 80});
    {
        // The clip covers x 30 to 69, inside the box horizontally, so ink must lie in their
        // overlap, Rect{30, 10, 40, 50}.
        RenderSurface::ClipScope scope(clipped.surface, Point{30, 0}, Size{40, 80});
        draw_text(font.get(), clipped.surface, kInk, u"Hello, World", Point{box.x, box.y}, Size{box.width, box.height},
                  TextHAlign::Left, TextVAlign::Top, false);
    }
    EXPECT_TRUE(inside(clipped.ink(), Rect{30, box.y, 40, box.height}));
    EXPECT_GT(clipped.inked(), 0);
    Canvas small(Size{300, 80});
    // A 30 × 12 rectangle is shorter than the line, whose height exceeds 26, and the text is cut
    // to it without any ClipScope.
    draw_text(font.get(), small.surface, kInk, u"Hello, World", Point{20, 10}, Size{30, 12}, TextHAlign::Left,
              TextVAlign::Top, false);
    EXPECT_TRUE(inside(small.ink(), Rect{20, 10, 30, 12}));
}

TEST(FontTest, AlignmentPlacesTheLineAndJustifyDrawsAsLeft) {
    const auto font = font_for(desc_of(10, 2));
    const Rect box{10, 5, 280, 70};
    auto draw = [&](TextHAlign h, TextVAlign v) {
        auto canvas = std::make_unique<Canvas>(Size{300, 80});
        draw_text(font.get(), canvas->surface, kInk, u"Mid", Point{box.x, box.y}, Size{box.width, box.height}, h, v,
                  false);
        return canvas;
    };
    const auto left = draw(TextHAlign::Left, TextVAlign::Top);
    // For a single line, Justify gives exactly the same pixels as Left.
    EXPECT_TRUE(draw(TextHAlign::Justify, TextVAlign::Top)->same_pixels(*left));
    const Rect l = left->ink();
    const Rect c = draw(TextHAlign::Center, TextVAlign::VCenter)->ink();
    const Rect r = draw(TextHAlign::Right, TextVAlign::Bottom)->ink();
    EXPECT_LE(l.y - box.y, font->height());
    // Centred ink sits within 3 pixels of the box centre horizontally and within half a line
    // vertically. Right-aligned ink ends within 3 pixels of the right edge and leaves at most the
    // descent plus one below it.
    EXPECT_NEAR(c.x + c.width / 2.0, box.x + box.width / 2.0, 3);
    EXPECT_NEAR(c.y + c.height / 2.0, box.y + box.height / 2.0, font->height() / 2.0);
    EXPECT_NEAR(r.right(), box.right(), 3);
    EXPECT_LE(box.bottom() - r.bottom(), font->descent() + 1);
    // Alignment moves the line without changing its ink width or height.
    EXPECT_EQ(c.width, l.width);
    EXPECT_EQ(r.height, l.height);
}

TEST(FontTest, EllipsisShortensOnlyALineThatDoesNotFit) {
    const auto font = font_for(desc_of(10, 2));
    const std::u16string text = u"A line much too long for its little box";
    const Rect box{5, 5, 150, 40};
    auto draw = [&](std::u16string_view t, bool ellipsis) {
        auto canvas = std::make_unique<Canvas>(Size{400, 50});
        draw_text(font.get(), canvas->surface, kInk, t, Point{box.x, box.y}, Size{box.width, box.height},
                  TextHAlign::Left, TextVAlign::Top, ellipsis);
        return canvas;
    };
    // The text is wider than the box's 150 pixels, so the ellipsis applies.
    ASSERT_GT(text_extent(font.get(), text).width, box.width);
    const auto cut = draw(text, true);
    const auto plain = draw(text, false);
    EXPECT_TRUE(inside(cut->ink(), box));
    // Shortening changes the pixels, yet the ink stays inside the box.
    EXPECT_FALSE(cut->same_pixels(*plain));
    // The dots end the line near the box's right edge.
    EXPECT_GE(cut->ink().right(), box.right() - text_extent(font.get(), u"W...").width);
    // What fits is drawn as it is.
    EXPECT_TRUE(draw(u"Short", true)->same_pixels(*draw(u"Short", false)));
    // A box narrower than the dots still draws inside it.
    Canvas tiny(Size{400, 50});
    // Right-aligned in 6 pixels, narrower than the dots, the ink must still stay inside.
    draw_text(font.get(), tiny.surface, kInk, text, Point{5, 5}, Size{6, 40}, TextHAlign::Right, TextVAlign::Top,
              true);
    EXPECT_TRUE(inside(tiny.ink(), Rect{5, 5, 6, 40}));
}

TEST(FontTest, UnderlineRunsUnderTheText) {
    FontDesc desc = desc_of(10, 2);
    desc.underline = true;
    const auto underlined = font_for(desc);
    Canvas canvas(Size{200, 60});
    draw_text(underlined.get(), canvas.surface, kInk, u"ooo", Point{10, 5}, Size{180, 50}, TextHAlign::Left,
              TextVAlign::Top, false);
    // The underline row lies ascent plus underline_offset below the top, and every pixel along the
    // measured width of that row must be pure ink.
    const int row = 5 + underlined->ascent() + underlined->underline_offset();
    const int width = text_extent(underlined.get(), u"ooo").width;
    for (int x = 10; x < 10 + width; ++x) EXPECT_EQ(canvas.surface.bitmap().pixel(x, row), 0) << x;
}

TEST(FontTest, CharactersTheFaceLacksComeFromAFallbackFace) {
    // An Armenian face has no Cyrillic; the default face has no emoji.
    const auto armenian = font_for(desc_of(12, 1, u"Noto Sans Armenian"));
    const auto plain = font_for(desc_of(12, 1));
    struct Case {
        const FontRep* font;
        char32_t c;
    };
    for (const Case& c : {Case{armenian.get(), U'Ж'}, Case{plain.get(), U'\U0001F600'}, Case{plain.get(), U'你'}}) {
        // face_name_for names the face that supplies the character, which must differ from the
        // font's own face.
        const std::u16string from = c.font->face_name_for(c.c);
        EXPECT_FALSE(from.empty()) << static_cast<std::uint32_t>(c.c);
        EXPECT_NE(from, c.font->face_name()) << static_cast<std::uint32_t>(c.c);
        const Glyph& glyph = c.font->glyph(c.c);
        EXPECT_GT(glyph.advance, 0);
        int covered = 0;
        // More than 4 coverage values above 128 show that a shape was rendered, not an empty
        // glyph.
        for (std::uint8_t v : glyph.coverage) covered += v > 128;
        EXPECT_GT(covered, 4) << static_cast<std::uint32_t>(c.c);
    }
    // Drawn, not boxed: the emoji's pixels differ from the missing-glyph box's.
    Canvas emoji(Size{40, 30}), box(Size{40, 30});
    draw_text(plain.get(), emoji.surface, kInk, u"\U0001F600", Point{}, Size{40, 30}, TextHAlign::Left,
              TextVAlign::Top, false);
    draw_text(plain.get(), box.surface, kInk, u"\U000F0000", Point{}, Size{40, 30}, TextHAlign::Left, TextVAlign::Top,
              false);
    EXPECT_GT(emoji.inked(), 0);
    EXPECT_FALSE(emoji.same_pixels(box));
}

TEST(FontTest, GlyphsAreRenderedOnceAndKept) {
    const auto font = font_for(desc_of(13, 1));
    // glyph returns a reference held by the font; asking again for the same character, even after
    // text_extent measured it, yields the same object.
    const Glyph& first = font->glyph(U'g');
    EXPECT_EQ(&font->glyph(U'g'), &first);
    text_extent(font.get(), u"ggg");
    EXPECT_EQ(&font->glyph(U'g'), &first);
}

}  // namespace
}  // namespace threadly::testing
