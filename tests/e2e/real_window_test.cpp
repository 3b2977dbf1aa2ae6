// One journey in a real X window (Xvfb): the phone's window gets its clicks and typing
// from xdotool, as from a person at the desktop, and the X server's own xwd takes the
// picture, which must be what the phone shows. Skipped where the X tools are missing.
#include "device/screen/remote.h"
#include "tests/e2e/journey.h"
#include "tests/support/scratch_device.h"
#include "tests/support/xvfb_server.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace threadly::testing {
namespace {

class RealWindowTest : public JourneyTest {
protected:
    void SetUp() override {
        xvfb_ = find_program("Xvfb");
        xdotool_ = find_program("xdotool");
        xwd_ = find_program("xwd");
        convert_ = find_program("convert");
        if (xvfb_.empty() || xdotool_.empty() || xwd_.empty() || convert_.empty())
            GTEST_SKIP() << "Xvfb, xdotool, xwd (x11-apps) or convert (imagemagick) is not installed";
        ASSERT_TRUE(server_.start(xvfb_));
        sdl_.show_on(server_.display);
        // SDL's X11 video opens D-Bus and leaves that connection's memory behind at
        // exit: no leak of the program's.
        const std::string suppressions = device_.path("lsan.supp");
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        setenv("LSAN_OPTIONS", ("print_suppressions=0:suppressions=" + suppressions).c_str(), 1);
    }
    void TearDown() override {
        JourneyTest::TearDown();
        unsetenv("LSAN_OPTIONS");
        sdl_.restore();
    }

    // The phone's window on the X server.
    std::string window() {
        std::string out;
        if (run_program(xdotool_, {"search", "--name", "Threadly phone"}, &out) != 0) return {};
        return out.substr(0, out.find('\n'));
    }
    void click(const std::string& w, const Element& e) {
        ASSERT_GT(e.w, 0) << "nothing to click";
        ASSERT_EQ(run_program(xdotool_, {"mousemove", "--window", w, std::to_string(e.cx()), std::to_string(e.cy()), "click",
                                      "1"}),
                  0);
    }

    XvfbServer server_;
    SdlOnDisplay sdl_;
    std::string xvfb_, xdotool_, xwd_, convert_;
};

TEST_F(RealWindowTest, ClicksAndTypingFromTheDesktopWriteAMessageAndTheXServerShowsThePhone) {
    deliver("+49 151 0000001", "Lunch tomorrow?", "Anna First");
    deliver("+49 151 0000002", "Call me back", "Bert Second");
    start_program();
    ASSERT_TRUE(wait_main_list());
    std::string w;
    ASSERT_TRUE(wait_for([&](const Screen&) { return !(w = window()).empty(); })) << "no window on the X server";

    click(w, screen().first("title", "Anna First", "FormMain"));
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormChat"; }));
    click(w, screen().first("edit", {}, "FormChat"));
    ASSERT_TRUE(wait_for([&](const Screen&) { return state()["edit"]["present"].boolean; }));
    ASSERT_EQ(run_program(xdotool_, {"windowfocus", "--sync", w}), 0);
    ASSERT_EQ(run_program(xdotool_, {"type", "--delay", "15", "Hello from a real window"}), 0);
    ASSERT_TRUE(wait_for([&](const Screen&) { return state()["edit"]["text"].text == "Hello from a real window"; }));
    click(w, screen().first("btnSend", {}, "FormChat"));
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.has("body", "Hello from a real window", "FormChat"); }));
    bool stored = false;
    for (const StoredSms& m : store())
        stored = stored || (m.text == "Hello from a real window" && m.to.size() == 1 && m.to[0] == "+49 151 0000001");
    EXPECT_TRUE(stored);

    // Back to the list: the chat is on top with the text just sent.
    click(w, screen().first("btnClose", {}, "FormChat"));
    ASSERT_TRUE(wait_for([](const Screen& s) {
        return s.top_form() == "FormMain" && s.first("title", {}, "FormMain").text == "Anna First" &&
               s.first("body", {}, "FormMain").text == "Hello from a real window";
    }));

    // What the X server shows is the phone's screen.
    const std::string xwd = device_.path("window.xwd"), png = shot("real-window-phone");
    const std::string x_png = (std::filesystem::path(png).parent_path() / "real-window-x.png").string();
    ASSERT_EQ(run_program(xwd_, {"-silent", "-id", w, "-out", xwd}), 0);
    ASSERT_EQ(run_program(convert_, {xwd, "PNG24:" + x_png}), 0);
    device::Frame shown, phone_frame;
    ASSERT_TRUE(device::read_png(x_png, shown)) << x_png;
    ASSERT_TRUE(device::read_png(png, phone_frame)) << png;
    ASSERT_EQ(shown.width, phone_frame.width);
    ASSERT_EQ(shown.height, phone_frame.height);
    std::size_t different = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) different += shown.pixels[i] != phone_frame.pixels[i];
    EXPECT_LT(different, shown.pixels.size() / 100) << x_png << " and " << png;
}

}  // namespace
}  // namespace threadly::testing
