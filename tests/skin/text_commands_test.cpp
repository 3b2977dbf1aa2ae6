// threadly-skin lng and text.
#include "skin/draw/color.h"
#include "tests/skin/skin_fixture.h"
#include "tests/support/test_text.h"
#include "tools/threadly-skin/png_convert.h"

#include <fstream>

namespace threadly::testing {
namespace {

TEST(TextCommandsTest, LngPrintsEntriesInKeyOrderAndTextDrawsAPicture) {
    ScratchDevice device;
    const std::string d = device.app_dir();
    // The file is written as UTF-16LE; the line "mid text  " has no '=' yet comes out as key "mid"
    // with value "text  ", trailing spaces kept.
    std::ofstream(d + "/x.lng", std::ios::binary) << utf16le_file(u"zeta=last\nalpha=Привет\nmid text  \n");
    std::string out, err;
    ASSERT_EQ(run_tool("threadly-skin", {"lng", d + "/x.lng"}, &out, &err), 0) << err;
    // Each entry prints as key, tab, value, sorted by key and in UTF-8.
    EXPECT_EQ(out, "alpha\tПривет\nmid\ttext  \nzeta\tlast\n");
    // A file that does not exist makes the tool exit with status 1.
    EXPECT_EQ(run_tool("threadly-skin", {"lng", d + "/missing.lng"}, &out, &err), 1);

    // The text holds a backslash and an n, not a newline, and the tool turns it into a line break,
    // so two lines are drawn.
    ASSERT_EQ(run_tool("threadly-skin", {"text", "Hi\\nЖ", "--font", "10 1 0 0 Tahoma", "--out", d + "/t.png"}, &out,
                       &err),
              0)
        << err;
    // The tool reports each line it drew, so a report for a second line must be present.
    EXPECT_NE(out.find("line 2:"), std::string::npos) << out;
    std::int32_t width = 0, height = 0;
    ASSERT_TRUE(png_size(d + "/t.png", width, height));
    EXPECT_GT(width, 8);
    EXPECT_GT(height, 30);

    // The picture: a white margin of 4 pixels around each line's light-blue box, and
    // the text inked inside the box, dark blue where a glyph covers a pixel fully.
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(read_png(d + "/t.png", image, error)) << error;
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height % 2, 0);  // two rows of equal height
    const std::int32_t row_height = image.height / 2, margin = 4;
    auto at = [&](std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
        return Color{p[0], p[1], p[2], 255};
    };
    // The expected colours go through to_pixel and back so they compare equal to colours as the
    // drawing stores them.
    const Color white = from_pixel(to_pixel(Color{255, 255, 255, 255}));
    const Color box = from_pixel(to_pixel(Color{232, 240, 255, 255}));
    const Color ink = from_pixel(to_pixel(Color{20, 20, 60, 255}));
    for (int line = 0; line < 2; ++line) {
        std::int32_t inked = 0, full_ink = 0;
        for (std::int32_t y = line * row_height; y < (line + 1) * row_height; ++y) {
            for (std::int32_t x = 0; x < image.width; ++x) {
                const Color c = at(x, y);
                // A pixel is inside the box when it is at least the margin away from the picture's
                // left and right edges and from its own row's top and bottom.
                const bool in_box = x >= margin && x < image.width - margin && y >= line * row_height + margin &&
                                    y < (line + 1) * row_height - margin;
                if (!in_box) {
                    ASSERT_EQ(c, white) << "margin pixel " << x << "," << y;
                    continue;
                }
                // Pixels of the plain box colour carry no ink and are not counted.
                if (c == box) continue;
                ++inked;
                if (c == ink) ++full_ink;
                // Anti-aliased pixels lie between the box colour and the ink.
                EXPECT_LE(c.r, box.r) << x << "," << y;
                EXPECT_GE(c.r, ink.r) << x << "," << y;
            }
        }
        // Each line needs more than ten inked pixels and at least one pixel of full ink.
        EXPECT_GT(inked, 10) << "line " << line + 1;
        EXPECT_GT(full_ink, 0) << "line " << line + 1;
    }
}

}  // namespace
}  // namespace threadly::testing
