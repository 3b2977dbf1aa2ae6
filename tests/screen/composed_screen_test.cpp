/*
 * Builds the whole phone screen in one test and checks a sample pixel of each layer. The program
 * paints its own back buffer on WM_PAINT. The menu bar comes from the aygshell export and gets two
 * soft key labels. The window is placed between the task bar and the menu bar. An edit control is
 * then focused and the input panel raised before the shot is taken and probed. Setting
 * THREADLY_SCREENSHOT also writes the picture to a PNG file.
 */
#include "device/screen/aygshell.h"
#include "device/screen/remote.h"
#include "device/screen/text.h"
#include "tests/screen/screen_fixture.h"

#include <cstdlib>

namespace threadly::testing {
namespace {

using namespace device;

// The whole phone: the program's windowed frame, the device's task bar and menu bar
// with soft keys, an edit control and the raised input panel, composed in that order.
TEST_F(ScreenTest, TheDeviceComposesBarsEditAndPanelOverTheProgramsFrame) {
    constexpr std::uint16_t kPage = rgb565(0xEEF1F5), kBubble = rgb565(0x4C8BF5);
    // Each paint fills a buffer the size of the window, draws two bubbles with their text, and
    // hands it to paint_window with the width as stride. Every other message returns false.
    handler = [&](Window w, std::uint32_t m, std::uintptr_t, std::intptr_t, std::intptr_t&) {
        if (m != WM_PAINT) return false;
        const Rect r = window_rect(w);
        Frame back{r.width(), r.height(), std::vector<std::uint16_t>(std::size_t(r.width() * r.height()), kPage)};
        fill_rect(back, Rect{24, 24, 330, 110}, kBubble);
        fill_rect(back, Rect{150, 130, 456, 190}, rgb565(0xFFFFFF));
        draw_text(back, 44, 78, u"Hello from Threadly", 26, rgb565(0xFFFFFF), Rect{0, 0, r.width(), r.height()});
        draw_text(back, 170, 170, u"See you at eight?", 26, rgb565(0x222222), Rect{0, 0, r.width(), r.height()});
        paint_window(w, back.pixels.data(), back.width, back.height, back.width);
        return true;
    };
    open_window();
    set_window_title(window, u"Threadly");
    SHMenuBarInfo info;
    info.parent = window;
    // The export is looked up by name and cast to its function type; the test stops if creating
    // the menu bar fails.
    ASSERT_TRUE(reinterpret_cast<SHCreateMenuBarFn>(aygshell_exports().at("SHCreateMenuBar"))(&info));
    set_soft_key_text(0, u"Send");
    set_soft_key_text(1, u"Menu");
    const int bar = bar_height();
    // The window starts below the task bar and ends bar pixels above the bottom of the 640-pixel
    // screen, leaving that strip for the menu bar.
    move_window(window, Rect{0, bar, 480, 640 - bar});
    // Waits until the program has painted once, so its frame is on screen before the edit and
    // panel are added.
    ASSERT_TRUE(pump_until([&] { return !of(WM_PAINT).empty(); }));

    WindowDesc d;
    d.class_name = "Edit";
    d.style = WS_CHILD | WS_VISIBLE | ES_MULTILINE;
    d.rect = Rect{12, 220, 468, 300};
    d.parent = window;
    d.title = u"Typing on the phone's own keyboard";
    const Window edit = create_window(d);
    // Puts the caret after the edit's initial text.
    send_message(edit, EM_SETSEL, d.title.size(), std::intptr_t(d.title.size()));
    set_focus(edit);
    set_input_panel(true);
    const Frame shot = screen_shot();

    const ScreenState s = screen_state();
    const Rect e = window_rect(edit);
    // Reads the shot row by row: index y * width + x.
    auto at = [&](int x, int y) { return shot.pixels[std::size_t(y * shot.width + x)]; };
    EXPECT_EQ(at(2, 2), rgb565(0x1B2A3A));                       // task bar
    EXPECT_EQ(at(2, 640 - 2), rgb565(0x1B2A3A));                 // menu bar
    // x 2 at window row 150 lies left of the second bubble and below the first, so only the page
    // colour shows there.
    EXPECT_EQ(at(2, bar + 150), kPage);                          // the program
    EXPECT_EQ(at(e.right - 2, e.bottom - 2), rgb565(0xFFFFFF));  // the edit's paper
    EXPECT_EQ(at(0, s.input_panel_rect.top), rgb565(0xC9CED6));  // the panel's edge
    // The raised panel sits directly on top of the menu bar.
    EXPECT_EQ(s.input_panel_rect.bottom, 640 - bar);

    // THREADLY_SCREENSHOT=docs/phone-screen.png keeps the picture for the documentation.
    if (const char* out = std::getenv("THREADLY_SCREENSHOT")) {
        EXPECT_TRUE(write_png(out, shot));
    }
}

}  // namespace
}  // namespace threadly::testing
