// threadly-skin lng and text.
#include "tests/skin/skin_fixture.h"
#include "tests/support/test_text.h"
#include "tools/threadly-skin/png_convert.h"

#include <fstream>

namespace threadly::testing {
namespace {

TEST(TextCommandsTest, LngPrintsEntriesInKeyOrderAndTextDrawsAPicture) {
    ScratchDevice device;
    const std::string d = device.app_dir();
    std::ofstream(d + "/x.lng", std::ios::binary) << utf16le_file(u"zeta=last\nalpha=Привет\nmid text  \n");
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
