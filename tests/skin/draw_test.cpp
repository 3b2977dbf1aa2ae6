/*
 * Tests the 16-bit drawing layer from the bottom up. It covers colour conversion and nested clips
 * on a RenderSurface, the per-axis plan that splits a length into head, repeated band and tail,
 * and drawing PictureRefs through that plan. It also covers the row blenders that decide how each
 * source pixel lands on the target. Pictures are built in memory by picture_of and drawn onto a
 * surface, and the bitmap is read back pixel by pixel against values worked out by hand. The mask
 * blender is also checked against reference_mask_pixel, a plain channel-by-channel statement of
 * its rule, on every run build the machine has and on random rows.
 */
#include "platform/log.h"
#include "skin/draw/blender.h"
#include "skin/draw/draw_picture.h"
#include "skin/draw/render_surface.h"
#include "tests/skin/skin_fixture.h"

#include <random>
#include <vector>

namespace threadly::testing {
namespace {

// Builds an in-memory picture by calling pixel(x, y) once per coordinate, row by row, and storing
// each result in a new bitmap of the given size; the picture's own width and height are set to the
// same values.
std::shared_ptr<Picture> picture_of(int width, int height, std::function<std::uint16_t(int, int)> pixel) {
    auto picture = std::make_shared<Picture>();
    picture->bitmap = std::make_shared<Bitmap>(width, height);
    picture->width = width;
    picture->height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture->bitmap->row(y)[x] = pixel(x, y);
    return picture;
}

TEST(SurfaceTest, FillsConvertColoursAndKeepToTheClip) {
    // Alpha 0 still yields every bit set for white, pure blue lands only in the low five bits, and
    // magenta converts exactly to the key colour.
    EXPECT_EQ(to_pixel(Color{255, 255, 255, 0}), 0xFFFF);
    EXPECT_EQ(to_pixel(Color{0, 0, 255, 255}), 0x001F);
    EXPECT_EQ(to_pixel(Color{255, 0, 255, 255}), kColorKey);

    RenderSurface surface(Size{6, 4});
    {
        // Nested scopes intersect. The outer clip covers x 1 to 4 and y 1 to 3, and the inner asks
        // for x 3 to 12 and y 0 to 1. The active clip is therefore x 3 to 4 on row 1 alone,
        // Rect{3, 1, 2, 1}, and the depth counts both scopes.
        RenderSurface::ClipScope outer(surface, Point{1, 1}, Size{4, 3});
        RenderSurface::ClipScope inner(surface, Point{3, 0}, Size{10, 2});
        EXPECT_EQ(surface.clip(), (Rect{3, 1, 2, 1}));
        EXPECT_EQ(surface.clip_depth(), 2u);
        // A fill far larger than the surface, starting off its top-left corner, is cut to the
        // clip, so only (3, 1) and (4, 1) turn blue and every other pixel stays 0.
        fill(surface, Point{-5, -5}, Size{50, 50}, Color{0, 0, 255, 255});
    }
    // Leaving both scopes pops them, restoring the whole-surface clip and a depth of zero.
    EXPECT_EQ(surface.clip(), (Rect{0, 0, 6, 4}));
    EXPECT_EQ(surface.clip_depth(), 0u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(surface.bitmap().pixel(x, y), (y == 1 && (x == 3 || x == 4)) ? 0x001F : 0) << x << "," << y;
}

TEST(SurfaceTest, RecreateOnlyOnANewSize) {
    RenderSurface surface(Size{6, 4});
    // recreate reports whether anything changed: the same size returns false, while a new size
    // returns true, resizes the surface and resets the clip to the new full area.
    EXPECT_FALSE(surface.recreate(Size{6, 4}));
    EXPECT_TRUE(surface.recreate(Size{2, 3}));
    EXPECT_EQ(surface.size(), (Size{2, 3}));
    EXPECT_EQ(surface.clip(), (Rect{0, 0, 2, 3}));
}

// A recreate while a ClipScope is still open makes the process exit with kGluckExitStatus; the
// empty pattern accepts any output.
TEST(SurfaceDeathTest, ResizingInsideAClipScopeEndsTheProcess) {
    EXPECT_EXIT(
        {
            RenderSurface surface(Size{6, 4});
            RenderSurface::ClipScope clip(surface, Point{}, Size{1, 1});
            surface.recreate(Size{7, 4});
        },
        ::testing::ExitedWithCode(kGluckExitStatus), "");
}

// plan_axis(a, b, c, d, length) splits a drawn length into head pixels from [a, b), band pixels
// repeated from [b, c) and tail pixels from [c, d); tail_u is the source coordinate the tail
// starts at.
TEST(PlanTest, HeadBandAndTailShareTheLength) {
    struct Case {
        std::int32_t length, head, band, tail, tail_from;
    };
    // Head [0, 4), band [4, 8), tail [8, 12).
    for (const Case& c : {Case{6, 3, 1, 2, 10}, Case{20, 4, 12, 4, 8}, Case{12, 4, 4, 4, 8}, Case{1, 0, 1, 0, 12},
                          Case{0, 0, 0, 0, 12}, Case{8, 4, 1, 3, 9}}) {
        // At 20 the head and tail keep 4 each and the band takes the 12 between, and at 12 all
        // three get 4. At 8 and 6 the band still keeps one pixel and the tail drops its leading
        // pixels, so tail_u moves from 8 to 9 or 10. A length of 1 is all band, and 0 draws
        // nothing.
        const AxisPlan plan = plan_axis(0, 4, 8, 12, c.length);
        EXPECT_EQ(plan.head_n, c.head) << c.length;
        EXPECT_EQ(plan.band_n, c.band) << c.length;
        EXPECT_EQ(plan.tail_n, c.tail) << c.length;
        EXPECT_EQ(plan.tail_u, c.tail_from) << c.length;
    }
    // A head and tail of uneven lengths.
    const AxisPlan uneven = plan_axis(0, 1, 2, 6, 5);
    EXPECT_EQ(uneven.head_n, 1);
    EXPECT_EQ(uneven.tail_n, 3);
    EXPECT_EQ(uneven.band_n, 1);
    // Without a band the seam pixel stretches.
    const AxisPlan seam = plan_axis(0, 3, 3, 6, 10);
    EXPECT_EQ(seam.band_start, 2);
    EXPECT_EQ(seam.band_len, 1);
    EXPECT_EQ(seam.band_n, 4);
}

// Row 0 of a 12-wide picture whose pixel is its column (head 4, band 4, tail 4).
std::vector<std::uint16_t> drawn_row(std::int32_t width, std::int32_t clip_x = 0, std::int32_t clip_width = 100) {
    PictureRef ref;
    ref.picture = picture_of(12, 1, [](int x, int) { return static_cast<std::uint16_t>(x); });
    // On y the head is empty and the picture's single row is all band, so it repeats to the drawn
    // height of 1.
    ref.b = Point{4, 0};
    ref.c = Point{8, 1};
    ref.d = Point{12, 1};
    RenderSurface surface(Size{40, 1});
    // The 0xAAAA fill, together with drawing from x 1, leaves one untouched pixel visible on each
    // side of the drawing.
    fill_all(surface, 0xAAAA);
    {
        // By default the clip is 100 wide from x 0, wider than the 40-pixel surface, so only
        // callers that pass a narrower clip see any cut.
        RenderSurface::ClipScope clip(surface, Point{clip_x, 0}, Size{clip_width, 1});
        draw(ref, surface, Point{1, 0}, Size{width, 1});
    }
    const std::uint16_t* row = surface.bitmap().row(0);
    // Copies the pixel before the drawing, the width drawn pixels and the pixel after it.
    return std::vector<std::uint16_t>(row, row + 1 + width + 1);
}

TEST(DrawTest, BandsRepeatBetweenHeadAndTail) {
    using V = std::vector<std::uint16_t>;
    // Width 6 follows the plan for length 6: head 0, 1, 2, one band pixel 4, then tail 10, 11.
    EXPECT_EQ(drawn_row(6), (V{0xAAAA, 0, 1, 2, 4, 10, 11, 0xAAAA}));
    // Width 20 gives the whole head, three copies of band 4 to 7, then the whole tail. With the
    // clip at x 7 to 16, the first visible pixel is drawn position 6, the band's third pixel, so
    // it reads 6.
    EXPECT_EQ(drawn_row(20), (V{0xAAAA, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9, 10, 11, 0xAAAA}));
    // Clipped on both sides, the band keeps its phase.
    EXPECT_EQ(drawn_row(20, 7, 10),
              (V{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 0xAAAA, 0xAAAA,
                 0xAAAA, 0xAAAA, 0xAAAA}));
}

TEST(DrawTest, ScaleOneReplicatesEachPixelTwiceOnBothAxes) {
    // Scale 1 doubles the natural size to 20 × 20, and each source pixel 16 × y + x fills a 2 × 2
    // block, so target (x, y) reads source (x / 2, y / 2).
    PictureRef ref = PictureRef::whole(picture_of(10, 10, [](int x, int y) { return static_cast<std::uint16_t>(16 * y + x); }), 1);
    EXPECT_EQ(ref.natural_size(), (Size{20, 20}));
    RenderSurface surface(Size{20, 20});
    draw(ref, surface, Point{}, Size{20, 20});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(surface.bitmap().pixel(x, y), 16 * (y / 2) + x / 2) << x << "," << y;
}

TEST(DrawTest, MalformedReferencesDrawNothing) {
    PictureRef ref = PictureRef::whole(picture_of(4, 4, [](int, int) { return 0x1234; }));
    // A d outside the 4 × 4 picture makes the reference malformed, and draw leaves the surface at
    // zero.
    ref.d = Point{5, 4};  // beyond the picture
    RenderSurface surface(Size{8, 8});
    draw(ref, surface, Point{}, Size{8, 8});
    EXPECT_EQ(surface.bitmap().pixel(0, 0), 0);
    // A default PictureRef, holding no picture, must also return quietly.
    draw(PictureRef{}, surface, Point{}, Size{8, 8});
}

// One pixel of source s blended onto destination t.
std::uint16_t blend(const RowBlender& blender, std::uint16_t s, std::uint16_t t) {
    // copy takes the target first and the source second; t is changed in place and returned.
    blender.copy(&t, &s, 1);
    return t;
}

TEST(BlenderTest, EachFamilyAppliesItsPixelRule) {
    // Expected pixels are written out by hand (channels red, green, blue), not computed
    // with the blenders' own masks, so a wrong mask shows.
    const std::uint16_t bg = 0xFFFF;           // white background: 31, 63, 31
    const std::uint16_t opaque = 0x07E0;       // green, opaque bit set
    const std::uint16_t translucent = 0x4208;  // 8, 16, 8 without the opaque bit
    struct Case {
        const char* name;
        std::unique_ptr<RowBlender> blender;
        std::uint16_t key_result, opaque_result, translucent_result;
    };
    // The families differ only in how they treat the key pixel and a pixel without the opaque bit.
    // Plain copies both as they are, key skips the key, and opaque-only skips both. Translucent
    // levels 1 to 3 skip the key and add a quarter, half or three quarters of the background to
    // the translucent source.
    Case cases[] = {
        {"plain", plain_copy_blender(), kColorKey, opaque, translucent},
        {"key", color_key_blender(), bg, opaque, translucent},
        {"opaque", opaque_only_blender(), bg, opaque, bg},
        // + a quarter of white (7, 15, 7) = 15, 31, 15
        {"quarter", translucent_blender(1), bg, opaque, 0x7BEF},
        // + half of white (15, 31, 15) = 23, 47, 23
        {"half", translucent_blender(2), bg, opaque, 0xBDF7},
        // + half (15, 31, 15) + half of that half (7, 15, 7) = 30, 62, 30
        {"three quarters", translucent_blender(3), bg, opaque, 0xF7DE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blend(*c.blender, kColorKey, bg), c.key_result) << c.name;
        EXPECT_EQ(blend(*c.blender, opaque, bg), c.opaque_result) << c.name;
        EXPECT_EQ(blend(*c.blender, translucent, bg), c.translucent_result) << c.name;
        // A clone must blend exactly as the blender it came from.
        EXPECT_EQ(blend(*c.blender->clone(), opaque, bg), c.opaque_result) << c.name;
    }
    // An all-zero pixel has no opaque bit, so level 2 treats it as translucent black, and the
    // result is half of white alone, 15, 31, 15.
    EXPECT_EQ(blend(*translucent_blender(2), 0x0000, 0xFFFF), 0x7BEF);
}

TEST(BlenderTest, ConstantAlphaLevels) {
    // The level is alpha / 64 capped at 4: 63 gives 0, 64 gives 1, 255 gives 3, and 256 or
    // anything larger, even near the 32-bit limit, gives 4.
    EXPECT_EQ(constant_alpha_level(0), 0);
    EXPECT_EQ(constant_alpha_level(63), 0);
    EXPECT_EQ(constant_alpha_level(64), 1);
    EXPECT_EQ(constant_alpha_level(128), 2);
    EXPECT_EQ(constant_alpha_level(255), 3);
    EXPECT_EQ(constant_alpha_level(256), 4);
    EXPECT_EQ(constant_alpha_level(0xFFFFFFFE), 4);
    // Level 0 behaves as the colour-key blender, level 4 as opaque-only, and 255 (level 3) as
    // translucent_blender(3).
    const std::uint16_t translucent = 0x4208, bg = 0xFFFF;
    EXPECT_EQ(blend(*constant_alpha_blender(0), translucent, bg), translucent);  // colour key draws it as is
    EXPECT_EQ(blend(*constant_alpha_blender(0), kColorKey, bg), bg);
    EXPECT_EQ(blend(*constant_alpha_blender(256), translucent, bg), bg);  // opaque only skips it
    EXPECT_EQ(blend(*constant_alpha_blender(255), translucent, bg), blend(*translucent_blender(3), translucent, bg));
}

TEST(BlenderTest, TintAndFadeScaleChannels) {
    // Each factor scales its channel out of 256: 256 keeps red at 31, 128 halves green 63 to 31,
    // and 0 clears blue.
    EXPECT_EQ(blend(*tint_blender(256, 128, 0), 0xFFFF, 0), 0xFBE0);  // 31, 31, 0
    // The key pixel is left out, so the target keeps 0x1234 even under an all-zero tint.
    EXPECT_EQ(blend(*tint_blender(0, 0, 0), kColorKey, 0x1234), 0x1234);
    // Fade levels run from 0 to 16: 0 gives black, 16 copies the source, and 8 halves each channel
    // of white.
    EXPECT_EQ(blend(*fade_level_blender(0), 0xFFFF, 0x1234), 0);
    EXPECT_EQ(blend(*fade_level_blender(16), 0xABCD, 0), 0xABCD);
    EXPECT_EQ(blend(*fade_level_blender(8), 0xFFFF, 0), 0x7BEF);  // 15, 31, 15
    EXPECT_EQ(blend(*fade_blender(7), 0xFFFF, 0), 0);          // (7 + 8) / 16 = 0
    // The largest input still reaches the top level and copies the source, so the rounding add
    // does not wrap to a low level.
    EXPECT_EQ(blend(*fade_blender(0xFFFFFFFF), 0xABCD, 0), 0xABCD);
}

TEST(BlenderTest, MaskWeighsEachPixelByTheMaskBlue) {
    // Source white, mask weights 0, 31 and 16 in its blue channel.
    PictureRef source = PictureRef::whole(picture_of(3, 1, [](int, int) { return 0xFFFF; }));
    PictureRef mask = PictureRef::whole(picture_of(3, 1, [](int x, int) { return std::uint16_t(x == 0 ? 0 : x == 1 ? 31 : 16); }));
    const auto blender = mask_blender(source, mask);
    ASSERT_NE(blender, nullptr);
    RenderSurface surface(Size{3, 1});
    draw(source, surface, Point{}, Size{3, 1}, blender.get());
    // A new surface is all zero, so weight 0 leaves black while weight 31 gives the white source.
    EXPECT_EQ(surface.bitmap().pixel(0, 0), 0);
    EXPECT_EQ(surface.bitmap().pixel(1, 0), 0xFFFF);
    EXPECT_EQ(surface.bitmap().pixel(2, 0), 0x7BEF);  // 15, 15 (green's upper bits) + opaque bit, 15
    // Parts of other sizes do not make a mask.
    EXPECT_EQ(mask_blender(source, PictureRef::whole(picture_of(2, 1, [](int, int) { return 0; }))), nullptr);
}

// The mask rule written plainly, channel by channel, as the reference for the
// vectorised rows: every weight against sources above and below the target, at scale
// 0 (whole runs) and scale 1 (pixel by pixel).
std::uint16_t reference_mask_pixel(std::uint16_t s, std::uint16_t t, int a) {
    // Weight 0 keeps the target and 31 takes the source whole, since 31 / 32 of a gap of 31 gives
    // 30 and would stop one step short.
    if (a == 0) return t;
    if (a == 31) return s;
    // Moves the target channel toward the source by a / 32 of their gap, truncating toward the
    // target: s 31, t 0 and a 16 give 0 + 31 × 16 / 32 = 15.
    auto mix = [a](int sc, int tc) { return sc > tc ? tc + (sc - tc) * a / 32 : tc - (tc - sc) * a / 32; };
    // Red comes from the top five bits, green from bits 6 to 10 and blue from the low five. The
    // result always carries kOpaqueBit, whatever either input had.
    const int r = mix(s >> 11, t >> 11), g = mix((s >> 6) & 0x1F, (t >> 6) & 0x1F), b = mix(s & 0x1F, t & 0x1F);
    return static_cast<std::uint16_t>((r << 11) | (g << 6) | kOpaqueBit | b);
}

TEST(BlenderTest, MaskRowsMatchThePlainRuleForEveryWeight) {
    const std::uint16_t sources[] = {0xFFFF, 0x0000, 0x8410, 0x1234, 0xF81F & 0xFFDF, 0x07E0};
    const std::uint16_t targets[] = {0x0000, 0xFFFF, 0x7BEF, 0xABCD, 0x001F};
    for (std::uint32_t scale : {0u, 1u}) {
        for (std::uint16_t s : sources) {
            for (std::uint16_t t : targets) {
                // Mask pixel x holds weight x, so one row of 32 covers every weight from 0 to 31.
                const int width = 32;
                PictureRef source = PictureRef::whole(picture_of(width, 1, [s](int, int) { return s; }), scale);
                PictureRef mask =
                    PictureRef::whole(picture_of(width, 1, [](int x, int) { return static_cast<std::uint16_t>(x); }), scale);
                const auto blender = mask_blender(source, mask);
                ASSERT_NE(blender, nullptr);
                // At scale 1 each source and mask pixel covers two target pixels, so target x
                // carries weight x >> scale.
                const Size size{width << scale, 1};
                RenderSurface surface(size);
                fill_all(surface, t);
                draw(source, surface, Point{}, size, blender.get());
                for (int x = 0; x < size.width; ++x)
                    ASSERT_EQ(surface.bitmap().pixel(x, 0), reference_mask_pixel(s, t, x >> scale))
                        << "s=" << s << " t=" << t << " weight=" << (x >> scale) << " scale=" << scale;
            }
        }
    }
}

// Every build of the mask run (scalar, SSE2, AVX2 where the machine has it) against
// the plain rule: every pair of channel values under every weight, with and without
// the opaque bit, then rows of random pixels at lengths around the vector widths.
TEST(BlenderTest, MaskRunsOfEveryBuildMatchThePlainRule) {
    const MaskRunPath paths[] = {MaskRunPath::scalar, MaskRunPath::sse2, MaskRunPath::avx2};
    auto check = [&](const std::vector<std::uint16_t>& src, const std::vector<std::uint16_t>& dst,
                     const std::vector<std::uint16_t>& weights, const char* what) {
        const auto n = static_cast<std::int32_t>(src.size());
        for (const MaskRunPath path : paths) {
            std::vector<std::uint16_t> out = dst;
            // mask_run_with returns false when this machine lacks that build, and the path is then
            // skipped rather than failed.
            if (!mask_run_with(path, out.data(), src.data(), weights.data(), n)) continue;
            for (std::int32_t k = 0; k < n; ++k)
                ASSERT_EQ(out[k], reference_mask_pixel(src[k], dst[k], weights[k] & 0x1F))
                    << what << " path=" << static_cast<int>(path) << " n=" << n << " k=" << k << " s=" << src[k]
                    << " t=" << dst[k] << " weight=" << (weights[k] & 0x1F);
        }
    };
    // An empty run with null pointers succeeds on the scalar path.
    EXPECT_TRUE(mask_run_with(MaskRunPath::scalar, nullptr, nullptr, nullptr, 0));

    // Bit 0 of opaque sets the sources' opaque bit and bit 1 the targets', while opaque << 8 puts
    // noise above the weight bits. Each pass builds 32 × 32 × 32 = 32768 pixels.
    for (int opaque = 0; opaque < 4; ++opaque) {
        std::vector<std::uint16_t> src, dst, weights;
        for (int sc = 0; sc < 32; ++sc)
            for (int tc = 0; tc < 32; ++tc)
                for (int a = 0; a < 32; ++a) {
                    // The three channels take sc and tc in turn, so each sees every pair.
                    const int sr = sc, sg = (sc + 11) % 32, sb = (sc + 23) % 32;
                    const int tr = tc, tg = (tc + 11) % 32, tb = (tc + 23) % 32;
                    src.push_back(static_cast<std::uint16_t>((sr << 11) | (sg << 6) | ((opaque & 1) << 5) | sb));
                    dst.push_back(static_cast<std::uint16_t>((tr << 11) | (tg << 6) | ((opaque >> 1) << 5) | tb));
                    weights.push_back(static_cast<std::uint16_t>(a | (opaque << 8)));
                }
        check(src, dst, weights, "every channel pair");
        // ASSERT_EQ inside the lambda only leaves the lambda, so the test checks here and stops at
        // the first fatal failure.
        if (HasFatalFailure()) return;
    }

    // A fixed seed keeps the random rows the same on every run.
    std::mt19937 rng(13);
    // Lengths just below, at and above 8, 16, 32 and 480, plus empty, single and odd sizes.
    for (const int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 100, 479, 480, 1001}) {
        for (int trial = 0; trial < 8; ++trial) {
            std::vector<std::uint16_t> src(n), dst(n), weights(n);
            for (int k = 0; k < n; ++k) {
                src[k] = static_cast<std::uint16_t>(rng());
                dst[k] = static_cast<std::uint16_t>(rng());
                // Random weights carry noise above the low five bits, and random pixels carry
                // either state of the opaque bit.
                weights[k] = static_cast<std::uint16_t>(rng());
            }
            check(src, dst, weights, "random row");
            if (HasFatalFailure()) return;
        }
    }
}

// A mask blender draws a random picture through whichever build it picked, on rows
// that are not a multiple of the vector width, and noise above the mask's blue bits.
TEST(BlenderTest, MaskedDrawingOfRandomPicturesMatchesThePlainRule) {
    std::mt19937 rng(31);
    // A width of 37 is no multiple of 8, 16 or 32.
    const int width = 37, height = 5;
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width * height)), masks(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint16_t>(rng());
        masks[i] = static_cast<std::uint16_t>(rng());
    }
    // The lambdas capture the vectors by reference and are called only inside picture_of.
    PictureRef source = PictureRef::whole(picture_of(width, height, [&](int x, int y) { return pixels[y * width + x]; }));
    PictureRef mask = PictureRef::whole(picture_of(width, height, [&](int x, int y) { return masks[y * width + x]; }));
    const auto blender = mask_blender(source, mask);
    ASSERT_NE(blender, nullptr);
    const Size size{width, height};
    RenderSurface surface(size);
    std::vector<std::uint16_t> background(pixels.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each background pixel is kept aside, so the expected value can still be computed
            // after the draw overwrites the surface.
            background[y * width + x] = static_cast<std::uint16_t>(rng());
            surface.bitmap().row(y)[x] = background[y * width + x];
        }
    draw(source, surface, Point{}, size, blender.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            // Only the mask's low five bits weigh, so its random upper bits must leave the result
            // unchanged.
            ASSERT_EQ(surface.bitmap().pixel(x, y), reference_mask_pixel(pixels[i], background[i], masks[i] & 0x1F))
                << x << "," << y;
        }
}

TEST(BlenderTest, StretchedDrawingMatchesPixelByPixelRules) {
    // The same picture drawn through a key blender stretched and scaled: every pixel is
    // the source pixel its coordinates map to, except the key.
    PictureRef ref = PictureRef::whole(picture_of(4, 2, [](int x, int y) {
                                           // Column 2 is the key colour and every other pixel is
                                           // 0x100 × y + x, so row 0 reads its own column number.
                                           return x == 2 ? kColorKey : static_cast<std::uint16_t>(0x100 * y + x);
                                       }),
                                       1);
    // At scale 1 the 4 × 2 picture draws as 8 × 4. In those doubled units, b.x 2 and c.x 6 make
    // head 0 to 1 from source column 0, band 2 to 5 from columns 1 and 2, and tail 6 to 7 from
    // column 3.
    ref.b = Point{2, 2};
    ref.c = Point{6, 2};
    RenderSurface surface(Size{14, 4});
    fill_all(surface, 0x7777);
    draw(ref, surface, Point{}, Size{14, 4}, color_key_blender().get());
    // Across 14 pixels the head and tail take 2 each, and the band's doubled 1, 1, 2, 2 repeats
    // over the 10 between, ending cut at 1, 1.
    const int expected_columns[14] = {0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 3, 3};
    for (int x = 0; x < 14; ++x) {
        // Where column 2's key lands, the key blender leaves the 0x7777 fill.
        const std::uint16_t want = expected_columns[x] == 2 ? 0x7777 : static_cast<std::uint16_t>(expected_columns[x]);
        EXPECT_EQ(surface.bitmap().pixel(x, 0), want) << x;
    }
}

}  // namespace
}  // namespace threadly::testing
