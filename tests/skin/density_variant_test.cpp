// Density variants: a picture may come with "name@2x" and "name@4x" beside it, drawn
// pixel for pixel at scale shift 1 and 2; without one the picture's pixels are
// replicated, as they always were.
#include "skin/draw/render_surface.h"
#include "skin/elements/element.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/image_element.h"
#include "tests/skin/skin_fixture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace threadly::testing {
namespace {

// Every pixel of a picture tells which file and where it came from: the file's tag in
// the top bits, its column and row below, so a drawn pixel names its source pixel.
std::uint16_t tagged(int tag, int x, int y) { return static_cast<std::uint16_t>(tag << 12 | y << 6 | x); }

constexpr int kBase = 1, kX2 = 2, kX4 = 3, kMaskBase = 4, kMaskX2 = 5;

class DensityVariantTest : public SkinTest {
protected:
    SkinElementTypes types;

    // A 4 x 2 picture "pic" at design density.
    void write_base() {
        write_picture(dir(), "pic", 4, 2, [](int x, int y) { return tagged(kBase, x, y); });
    }
    void write_variant(const std::string& name, int factor, int tag) {
        write_picture(dir(), name, 4 * factor, 2 * factor, [tag](int x, int y) { return tagged(tag, x, y); });
    }

    // The node "Form" with one image of the picture part, loaded at the scale shift and
    // drawn at the part's size (or `width` wide); the drawn surface.
    std::unique_ptr<RenderSurface> draw(std::uint32_t scale, const std::string& picture, std::int32_t width = 0) {
        load(R"(<node name="Form"><node type="image" id="img">)" + picture + "</node></node>", scale);
        Element form;
        EXPECT_TRUE(form.load_from_skin(properties, u"Form"));
        auto& image = static_cast<ImageElement&>(form.bind(u"img"));
        Size size = image.picture().natural_size();
        if (width > 0) size.width = width;
        auto surface = std::make_unique<RenderSurface>(size);
        image.set_rect(Point{}, size);
        form.set_rect(Point{}, size);
        form.draw(*surface, Point{});
        return surface;
    }
};

TEST_F(DensityVariantTest, EachScaleDrawsItsOwnVariantPixelForPixelAndReplicatesWithoutOne) {
    struct Case {
        const char* what;
        bool x2, x4;
        std::uint32_t scale;
        int tag;      // the file the pixels come from
        int divisor;  // screen pixels per source pixel
    };
    const Case cases[] = {
        {"design density ignores the variants", true, true, 0, kBase, 1},
        {"scale 1 draws @2x one to one", true, true, 1, kX2, 1},
        {"scale 2 draws @4x one to one", true, true, 2, kX4, 1},
        {"scale 1 without @2x replicates", false, true, 1, kBase, 2},
        {"scale 2 without @4x replicates, never shrinks @2x", true, false, 2, kBase, 4},
        {"no variants at all, as before", false, false, 1, kBase, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"/pic@2x.bmp", "/pic@4x.bmp"}) std::filesystem::remove(dir() + name);
        write_base();
        if (c.x2) write_variant("pic@2x", 2, kX2);
        if (c.x4) write_variant("pic@4x", 4, kX4);
        const auto surface = draw(c.scale, R"(<picture name="src" file="pic"/>)");
        ASSERT_EQ(surface->size(), (Size{4 << c.scale, 2 << c.scale}));
        for (int y = 0; y < surface->size().height; ++y)
            for (int x = 0; x < surface->size().width; ++x)
                ASSERT_EQ(surface->bitmap().pixel(x, y), tagged(c.tag, x / c.divisor, y / c.divisor)) << x << "," << y;
    }
}

TEST_F(DensityVariantTest, AStretchedPartTakesHeadBandAndTailFromTheVariant) {
    write_base();
    write_variant("pic@2x", 2, kX2);
    // Head one design pixel, band two, tail one; drawn 16 screen pixels wide at scale 1.
    const auto surface = draw(1, R"(<picture name="src" file="pic" a="0,0" b="1,0" c="3,2" d="4,2"/>)", 16);
    const std::uint16_t* row = surface->bitmap().row(1);
    EXPECT_EQ(row[0], tagged(kX2, 0, 1));
    EXPECT_EQ(row[1], tagged(kX2, 1, 1));  // the head's second pixel is the variant's own
    EXPECT_EQ(row[2], tagged(kX2, 2, 1));  // the band [2, 6) repeats
    EXPECT_EQ(row[6], tagged(kX2, 2, 1));
    EXPECT_EQ(row[14], tagged(kX2, 6, 1));  // the tail
    EXPECT_EQ(row[15], tagged(kX2, 7, 1));
}

TEST_F(DensityVariantTest, AVariantOfTheWrongSizeIsLeftOutAndThePictureReplicated) {
    write_base();
    write_picture(dir(), "pic@2x", 7, 4, [](int x, int y) { return tagged(kX2, x, y); });
    const auto surface = draw(1, R"(<picture name="src" file="pic"/>)");
    EXPECT_EQ(surface->bitmap().pixel(1, 1), tagged(kBase, 0, 0));
    EXPECT_EQ(surface->bitmap().pixel(3, 2), tagged(kBase, 1, 1));
}

TEST_F(DensityVariantTest, APictureAndItsMaskUseVariantsOnlyWhenBothHaveOne) {
    // Mask weights: 31 in the blue channel copies the source, so drawn pixels show
    // which picture the blender read.
    const auto opaque = [](int) { return [](int, int) { return std::uint16_t{0x001F}; }; };
    write_base();
    write_variant("pic@2x", 2, kX2);
    write_picture(dir(), "pic_mask", 4, 2, opaque(kMaskBase));
    const std::string pictures = R"(<picture name="src" file="pic"/><picture name="mask" file="pic_mask"/>)";
    {
        SCOPED_TRACE("only the picture has @2x: both replicated");
        const auto surface = draw(1, pictures);
        EXPECT_EQ(surface->bitmap().pixel(1, 1), tagged(kBase, 0, 0));
        EXPECT_EQ(surface->bitmap().pixel(7, 3), tagged(kBase, 3, 1));
    }
    write_picture(dir(), "pic_mask@2x", 8, 4, opaque(kMaskX2));
    {
        SCOPED_TRACE("both have @2x: one to one");
        const auto surface = draw(1, pictures);
        EXPECT_EQ(surface->bitmap().pixel(1, 1), tagged(kX2, 1, 1));
        EXPECT_EQ(surface->bitmap().pixel(7, 3), tagged(kX2, 7, 3));
    }
}

}  // namespace
}  // namespace threadly::testing
