// threadly-skin lng and text.
#include "tests/skin/skin_fixture.h"
#include "tools/threadly-skin/png_convert.h"

#include <fstream>

namespace threadly::testing {
namespace {

TEST(TextCommandsTest, LngPrintsEntriesInKeyOrderAndTextDrawsAPicture) {
    ScratchDevice device;
    const std::string d = device.app_dir();
    {
        // UTF-16LE: "zeta=last\nalpha=Привет\nmid text  \n"
        std::ofstream out(d + "/x.lng", std::ios::binary);
        out << std::string("\xFF\xFE", 2);
        for (char16_t c : std::u16string(u"zeta=last\nalpha=Привет\nmid text  \n")) {
            out.put(static_cast<char>(c & 0xFF));
            out.put(static_cast<char>(c >> 8));
        }
    }
    std::string out, err;
    ASSERT_EQ(run_tool("threadly-skin", {"lng", d + "/x.lng"}, &out, &err), 0) << err;
    EXPECT_EQ(out, "alpha\tПривет\nmid\ttext  \nzeta\tlast\n");
    EXPECT_EQ(run_tool("threadly-skin", {"lng", d + "/missing.lng"}, &out, &err), 1);

    ASSERT_EQ(run_tool("threadly-skin", {"text", "Hi\\nЖ", "--font", "10 1 0 0 Tahoma", "--out", d + "/t.png"}, &out,
                       &err),
              0)
        << err;
    EXPECT_NE(out.find("line 2:"), std::string::npos) << out;
    std::int32_t width = 0, height = 0;
    ASSERT_TRUE(png_size(d + "/t.png", width, height));
    EXPECT_GT(width, 8);
    EXPECT_GT(height, 30);
}

}  // namespace
}  // namespace threadly::testing
