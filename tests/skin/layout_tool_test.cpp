// threadly-skin layout and segment on the shipped sample skin and smiley list.
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

#include <fstream>

namespace threadly::testing {
namespace {

// Runs the layout command on the sample skin's Conversation form. Each output line is {id} x,y
// WxH, indented two spaces per level of depth.
TEST(LayoutToolTest, PrintsEveryElementIndentedByDepthWithItsRectangle) {
    std::string out, err;
    ASSERT_EQ(run_tool("threadly-skin", {"layout", bin_dir() + "/skins/sample/sample.skin", "Conversation", "--size",
                                         "240x320"},
                       &out, &err),
              0)
        << err;
    // rfind from position 0 returns 0 only when the output begins with the root's line.
    EXPECT_EQ(out.rfind("{conversation} 0,0 240x320\n", 0), 0u) << out;
    EXPECT_NE(out.find("\n    {header} 0,0 240x28\n"), std::string::npos) << out;
    // The button row fills the bottom; its cells share the width by their ratios.
    for (const char* line : {"\n    {buttons} 0,290 240x30\n      {reply} 2,292 77x26\n",
                             "\n      {call} 81,292 77x26\n", "\n      {delete} 160,292 78x26\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;

    // Twice the density: every rectangle doubles.
    ASSERT_EQ(run_tool("threadly-skin", {"layout", bin_dir() + "/skins/sample/sample.skin", "Conversation", "--size",
                                         "480x640", "--scale", "1"},
                       &out, &err),
              0)
        << err;
    // With --scale 1, the reply cell at 2,292 77x26 doubles to 4,584 154x52.
    EXPECT_NE(out.find("\n      {reply} 4,584 154x52\n"), std::string::npos) << out;

    // An unknown form name makes the tool exit with status 1.
    EXPECT_EQ(run_tool("threadly-skin", {"layout", bin_dir() + "/skins/sample/sample.skin", "Nowhere", "--size", "9x9"},
                       &out, &err),
              1);
}

TEST(LayoutToolTest, SegmentPrintsKindStartAndLength) {
    ScratchDevice device;
    const std::string names = device.app_dir() + "/names.txt";
    // One line of the names file maps the smiley name to each of its space-separated forms.
    std::ofstream(names) << "smile=:) :-)\n";
    std::string out, err;
    ASSERT_EQ(run_tool("threadly-skin", {"segment", "go to www.a.com :-) 555 1234", "--smileys", names}, &out, &err),
              0)
        << err;
    // Each line gives kind, start and length, then the name for smileys, then the quoted text. The
    // phone number, with its space, forms one link of length 8.
    EXPECT_EQ(out,
              "plain\t0\t6\t\"go to \"\n"
              "link\t6\t9\t\"www.a.com\"\n"
              "plain\t15\t1\t\" \"\n"
              "smiley\t16\t3\tsmile\t\":-)\"\n"
              "plain\t19\t1\t\" \"\n"
              "link\t20\t8\t\"555 1234\"\n");
}

}  // namespace
}  // namespace threadly::testing
