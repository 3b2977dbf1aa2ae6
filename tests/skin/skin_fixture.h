// Shared helpers of the skin tests: skins built from source text, pictures written
// into a scratch folder.
#pragma once

#include "skin/draw/bitmap.h"
#include "skin/draw/picture.h"
#include "skin/file/properties.h"
#include "tests/support/scratch_device.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace threadly::testing {

// A skin source with the given inside of <skin>.
inline std::string skin_source(const std::string& body) { return "<skin>" + body + "</skin>"; }

// Writes a picture of the size whose pixel (x, y) is pixel(x, y) as name.bmp in dir.
template <class PixelFn>
void write_picture(const std::string& dir, const std::string& name, int width, int height, PixelFn pixel) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) bitmap.row(y)[x] = static_cast<std::uint16_t>(pixel(x, y));
    }
    ASSERT_TRUE(save_bmp_file(bitmap, dir + "/" + name + ".bmp"));
}

class SkinTest : public ::testing::Test {
protected:
    ScratchDevice device;
    Properties properties;

    const std::string& dir() const { return device.app_dir(); }

    // Compiles the body and loads it into `properties` with pictures from dir().
    void load(const std::string& body, std::uint32_t scale = 0) {
        SkinCompileOptions options;
        options.picture_dirs.push_back(dir());
        std::vector<unsigned char> bytes = compile_skin(skin_source(body), options);
        ASSERT_TRUE(properties.load_skin_bytes(std::move(bytes), dir(), scale, u"test.skin"));
    }

    const Node& node(std::u16string_view name) const {
        const Node* found = properties.find_node(name);
        EXPECT_NE(found, nullptr);
        return *found;
    }
};

}  // namespace threadly::testing
