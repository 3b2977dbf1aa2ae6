/*
 * Tests the 16-bit Bitmap buffer and the BMP reader and writer built on it. Bitmap rows are padded
 * to four bytes, and live bitmaps add their pixels to a global count. load_565_bytes and load_565
 * read 16-bit BMP data in either row order. save_bmp_file writes a file that loads back unchanged,
 * and broken, oversized or missing files yield an empty picture.
 */
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "skin/draw/bitmap.h"
#include "skin/draw/picture.h"
#include "tests/skin/skin_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace threadly::testing {
namespace {

// Reads a whole file as raw bytes for byte-level checks.
std::vector<unsigned char> read_all(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put16(std::vector<unsigned char>& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }
void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A 16-bit file of width x height, rows in file order given by `rows` (top first when
// the height is negative), each padded to 4 bytes.
std::vector<unsigned char> bmp_file(std::int32_t width, std::int32_t height, const std::vector<std::vector<std::uint16_t>>& rows) {
    // stride_for gives the padded row length in bytes: width 3 needs 6 bytes, which round up to 8.
    const std::uint32_t stride = static_cast<std::uint32_t>(Bitmap::stride_for(width));
    // The header is the 14-byte file header plus the 40-byte info header, so pixels start at 54.
    // Offset 2 holds the file size, 10 the pixel offset, 14 the info size, 18 and 22 the width and
    // height, 26 the plane count and 28 the bits per pixel.
    std::vector<unsigned char> b(54 + stride * rows.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, 16);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) put16(b, 54 + y * stride + 2 * x, rows[y][x]);
    }
    return b;
}

TEST(BitmapTest, RowsArePaddedToFourBytesAndCounted) {
    EXPECT_EQ(Bitmap::stride_for(1), 4);
    EXPECT_EQ(Bitmap::stride_for(2), 4);
    EXPECT_EQ(Bitmap::stride_for(3), 8);
    const std::int64_t before = Bitmap::pixels_in_use();
    {
        Bitmap bitmap(3, 5);
        EXPECT_EQ(bitmap.stride(), 8);
        // 40 bytes is the stride of 8 times 5 rows.
        EXPECT_EQ(bitmap.size_bytes(), 40u);
        // A live 3 x 5 bitmap adds 15 to the count, and its destruction takes them off again.
        EXPECT_EQ(Bitmap::pixels_in_use(), before + 15);
    }
    EXPECT_EQ(Bitmap::pixels_in_use(), before);
    Bitmap negative(-3, 5);
    // A negative width yields an empty 0 x 0 bitmap.
    EXPECT_EQ(negative.size(), (Size{0, 0}));
}

TEST(BmpTest, PositiveHeightIsBottomUpNegativeTopDown) {
    const auto bottom_up = load_565_bytes(bmp_file(3, 2, {{1, 2, 3}, {4, 5, 6}}).data(),
                                          bmp_file(3, 2, {{1, 2, 3}, {4, 5, 6}}).size(), u"up");
    ASSERT_EQ(bottom_up->width, 3);
    ASSERT_EQ(bottom_up->height, 2);
    // With a positive height the first file row is the bottom one, so the top-left pixel is 4,
    // from the second file row.
    EXPECT_EQ(bottom_up->bitmap->pixel(0, 0), 4);
    EXPECT_EQ(bottom_up->bitmap->pixel(2, 1), 3);

    const auto file = bmp_file(3, -2, {{1, 2, 3}, {4, 5, 6}});
    const auto top_down = load_565_bytes(file.data(), file.size(), u"down");
    ASSERT_EQ(top_down->height, 2);
    // A negative height keeps the file order, so the top-left pixel is the first value, 1.
    EXPECT_EQ(top_down->bitmap->pixel(0, 0), 1);
    EXPECT_EQ(top_down->bitmap->pixel(2, 1), 6);
}

TEST(BmpTest, SavedFilesHaveTheBitFieldLayoutAndLoadBack) {
    ScratchDevice device;
    Bitmap bitmap(3, 2);
    const std::uint16_t values[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0020, 0xF81F}};
    for (int y = 0; y < 2; ++y) std::memcpy(bitmap.row(y), values[y], 6);
    const std::string file = device.app_dir() + "/saved.bmp";
    ASSERT_TRUE(save_bmp_file(bitmap, file));
    const auto bytes = read_all(file);
    // 16 bytes of pixels, two rows of stride 8, after pixel data that starts at 70.
    ASSERT_EQ(bytes.size(), 70u + 16u);
    EXPECT_EQ(bytes[0], 0x42);
    EXPECT_EQ(bytes[1], 0x4D);
    EXPECT_EQ(image_bytes::u32(&bytes[2]), 86u);
    EXPECT_EQ(image_bytes::u32(&bytes[10]), 70u);
    EXPECT_EQ(image_bytes::u32(&bytes[14]), 40u);
    EXPECT_EQ(image_bytes::u32(&bytes[22]), 2u);
    EXPECT_EQ(image_bytes::u16(&bytes[28]), 16u);
    // Compression 3 is the BMP bit-field mode. The three masks at 54, 58 and 62 are the 5-6-5 red,
    // green and blue fields.
    EXPECT_EQ(image_bytes::u32(&bytes[30]), 3u);
    EXPECT_EQ(image_bytes::u32(&bytes[34]), 16u);
    EXPECT_EQ(image_bytes::u32(&bytes[38]), 2834u);
    EXPECT_EQ(image_bytes::u32(&bytes[54]), 0xF800u);
    EXPECT_EQ(image_bytes::u32(&bytes[58]), 0x07E0u);
    EXPECT_EQ(image_bytes::u32(&bytes[62]), 0x001Fu);
    EXPECT_EQ(image_bytes::u16(&bytes[70]), 0xFFFF);  // bottom row first

    // load_565 takes the name without its .bmp extension, with %app_path% standing for the scratch
    // device's app folder where the file was saved.
    const auto loaded = load_565(u"%app_path%/saved");
    ASSERT_EQ(loaded->width, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(loaded->bitmap->pixel(x, y), values[y][x]);
}

class BadBmpTest : public ::testing::Test {
protected:
    ScratchDevice device;
    // Turns logging on through the registry value, so load failures are written to the log file.
    void SetUp() override { ASSERT_TRUE(reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", 1)); }
    std::string log_text() {
        const auto bytes = read_all(device.path("Temp/test_skin.txt"));
        std::string ascii;
        // The log is UTF-16LE. The first two bytes are skipped and the low byte of each character
        // is kept, which is enough for ASCII messages.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) ascii += static_cast<char>(bytes[i]);
        return ascii;
    }
};

TEST_F(BadBmpTest, BrokenFilesGiveAnEmptyPictureAndALogLine) {
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"deep", [](auto& b) { put16(b, 28, 24); }, "load_565 %app_path%/deep is not 16bit bitmap"},
        {"wide", [](auto& b) { put32(b, 18, 0x7FFFFFFF); }, "load_565 %app_path%/wide is damaged"},
        {"tall", [](auto& b) { put32(b, 22, 0x80000000); }, "load_565 %app_path%/tall is damaged"},
        {"offset", [](auto& b) { put32(b, 10, 5000); }, "load_565 %app_path%/offset is damaged"},
        {"under", [](auto& b) { put32(b, 10, 20); }, "load_565 %app_path%/under is damaged"},
        {"truncated", [](auto& b) { b.resize(b.size() - 1); }, "load_565 %app_path%/truncated is damaged"},
        {"header", [](auto& b) { b.resize(30); }, "load_565 %app_path%/header is damaged"},
        // Whole files, every pixel there, but wider or taller than a skin can use.
        {"wider", [](auto& b) { b = bmp_file(4097, 1, {std::vector<std::uint16_t>(4097, 1)}); },
         "load_565 %app_path%/wider is larger than 4096x4096"},
        {"taller", [](auto& b) { b = bmp_file(1, -4097, std::vector<std::vector<std::uint16_t>>(4097, {1})); },
         "load_565 %app_path%/taller is larger than 4096x4096"},
    };
    // Each case damages a valid 2 x 2 file, writes it under its own name, and expects an empty
    // picture of width 0 plus its own message in the log.
    for (const Case& c : cases) {
        auto bytes = bmp_file(2, 2, {{1, 2}, {3, 4}});
        c.damage(bytes);
        std::ofstream(device.app_dir() + "/" + c.name + ".bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const auto picture = load_565(u"%app_path%/" + to_utf16(c.name));
        EXPECT_TRUE(picture->empty()) << c.name;
        EXPECT_EQ(picture->width, 0) << c.name;
        EXPECT_NE(log_text().find(c.log), std::string::npos) << c.name << " log: " << log_text();
    }
    EXPECT_TRUE(load_565(u"%app_path%/absent")->empty());
    // A folder where the file belongs.
    std::filesystem::create_directory(device.app_dir() + "/folder.bmp");
    EXPECT_TRUE(load_565(u"%app_path%/folder")->empty());
    EXPECT_NE(log_text().find("load_565 %app_path%/folder is not a file"), std::string::npos) << log_text();
}

TEST(BmpTest, TheLargestPictureASkinCanUseLoads) {
    ScratchDevice device;
    // Each pixel holds x + y, so the last pixel of the second row is (kMaxPictureSide - 1) + 1.
    write_picture(device.app_dir(), "edge", kMaxPictureSide, 2, [](int x, int y) { return x + y; });
    const auto picture = load_565_file(device.app_dir() + "/edge.bmp", u"edge");
    ASSERT_EQ(picture->width, kMaxPictureSide);
    EXPECT_EQ(picture->bitmap->pixel(kMaxPictureSide - 1, 1), kMaxPictureSide);
}

}  // namespace
}  // namespace threadly::testing
