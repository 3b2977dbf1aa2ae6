/*
 * Checks that a Display surface's pixels reach the screen at the right place, including when the
 * screen and the surface are turned by different quarter turns. Stylus and key input must map back
 * into the frame's own coordinates. Each surface test hides the task bar so the presented frame
 * covers the screen. Further cases cover a device that refuses surfaces and a window painted
 * through paint_window instead of a surface.
 */
#include "display/display.h"
#include "tests/screen/screen_fixture.h"

namespace threadly::testing {
namespace {

using namespace device;

class DisplayTest : public ScreenTest {
protected:
    // A frame where every pixel tells its place.
    static void fill_pattern(const DisplayBitmap& b) {
        // Rows are addressed through stride, not width, so any padding after each row is left
        // alone.
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) b.pixels[y * b.stride + x] = std::uint16_t((x * 7 + y * 13) & 0xFFFF);
    }
    // Gives the same value fill_pattern writes, to check a pixel read back from the shot.
    static std::uint16_t pattern(int x, int y) { return std::uint16_t((x * 7 + y * 13) & 0xFFFF); }
};

TEST_F(DisplayTest, APresentedFrameIsWhatTheScreenShows) {
    open_window();
    set_task_bar_shown(false);
    auto display = Display::create(window, 480, 640, 0);
    ASSERT_TRUE(display);
    ASSERT_TRUE(display->is_valid());
    fill_pattern(display->lock());
    const auto frames = frames_presented();
    display->present(0);
    // Each present adds exactly one frame to the device's count.
    EXPECT_EQ(frames_presented(), frames + 1);
    const Frame shot = screen_shot();
    ASSERT_EQ(shot.width, 480);
    ASSERT_EQ(shot.height, 640);
    // Sampling every 37th row and 29th column keeps the test short while still reaching across the
    // whole frame.
    for (int y = 0; y < 640; y += 37)
        for (int x = 0; x < 480; x += 29) ASSERT_EQ(shot.pixels[y * 480 + x], pattern(x, y)) << x << "," << y;
}

TEST_F(DisplayTest, AFrameForAnotherOrientationIsTurnedAtPresent) {
    open_window();
    set_task_bar_shown(false);
    // Turning the screen makes the shot 640 wide and 480 high, while the surface keeps the 480 by
    // 640 frame the program asked for.
    ASSERT_TRUE(rotate_screen(90));
    auto display = Display::create(window, 480, 640, 0);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->width(), 480);
    EXPECT_EQ(display->height(), 640);
    fill_pattern(display->lock());
    display->present(0);
    const Frame shot = screen_shot();
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // One quarter turn clockwise: the frame's (x, y) is shown at (h - 1 - y, x).
    for (int y = 0; y < 640; y += 31)
        for (int x = 0; x < 480; x += 23) ASSERT_EQ(shot.pixels[x * 640 + (639 - y)], pattern(x, y)) << x << "," << y;

    // The stylus and the arrows reach the program in the frame's terms.
    input_pointer(PointerAction::Down, 639 - 10, 20);  // the frame's (20, 10)
    input_key(VK_UP, true);
    ASSERT_TRUE(pump_until([&] { return !of(WM_KEYDOWN).empty(); }));
    // The press at screen (629, 20) arrives, with the turn undone, as the frame's (20, 10), and
    // VK_UP arrives as VK_LEFT.
    EXPECT_EQ(x_of(of(WM_LBUTTONDOWN).at(0).lparam), 20);
    EXPECT_EQ(y_of(of(WM_LBUTTONDOWN).at(0).lparam), 10);
    EXPECT_EQ(of(WM_KEYDOWN).at(0).wparam, VK_LEFT);
}

TEST_F(DisplayTest, EveryTurnAndOddSizesShowEachPixelWhereItBelongs) {
    struct Case {
        int width, height, screen, surface;
    };
    // Each case gives a size, the screen's orientation and the surface's; the odd 101 by 67 size
    // catches width and height being mixed up.
    const Case cases[] = {{480, 640, 90, 0},  {480, 640, 180, 0}, {480, 640, 270, 0}, {480, 640, 0, 90},
                          {101, 67, 90, 0},   {101, 67, 270, 0},  {101, 67, 180, 90}, {101, 67, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " screen " + std::to_string(c.screen) +
                     " surface " + std::to_string(c.surface));
        // Every case starts a fresh device whose settings are written before the window opens.
        system_.reset();
        ScreenSettings s;
        s.width = c.width;
        s.height = c.height;
        s.orientation = c.screen;
        ASSERT_TRUE(write_screen_settings(s));
        open_window();
        set_task_bar_shown(false);
        // A 0 by 0 size is passed, so the loops take the frame's size from b rather than assuming
        // it.
        auto display = Display::create(window, 0, 0, c.surface);
        ASSERT_TRUE(display);
        const DisplayBitmap b = display->lock();
        fill_pattern(b);
        display->present(0);
        const Frame shot = screen_shot();
        // The turn applied at present is the screen's angle minus the surface's, in quarter turns
        // kept in 0..3. Screen 180 with surface 90 gives 1, and screen 0 with surface 90 gives (-1
        // + 4) % 4 = 3.
        const int turns = ((c.screen - c.surface) / 90 + 4) % 4;
        const int w = b.width, h = b.height;
        // Odd turns swap the shot's width and height.
        ASSERT_EQ(shot.width, turns % 2 ? h : w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sx = x, sy = y;
                // Gives where frame (x, y) must appear for each turn: with one turn and h 67,
                // frame (0, 0) lands at screen (66, 0).
                if (turns == 1) sx = h - 1 - y, sy = x;
                if (turns == 2) sx = w - 1 - x, sy = h - 1 - y;
                if (turns == 3) sx = y, sy = w - 1 - x;
                ASSERT_EQ(shot.pixels[std::size_t(sy * shot.width + sx)], pattern(x, y)) << x << "," << y;
            }
        // A press where the frame's (3, 5) is shown reaches the program as (3, 5).
        messages.clear();
        int px = 3, py = 5;
        // The same mapping finds where frame (3, 5) is shown, so the press lands there.
        if (turns == 1) px = h - 1 - 5, py = 3;
        if (turns == 2) px = w - 1 - 3, py = h - 1 - 5;
        if (turns == 3) px = 5, py = w - 1 - 3;
        input_pointer(PointerAction::Down, px, py);
        ASSERT_TRUE(pump_until([&] { return !of(WM_LBUTTONDOWN).empty(); }));
        EXPECT_EQ(x_of(of(WM_LBUTTONDOWN)[0].lparam), 3);
        EXPECT_EQ(y_of(of(WM_LBUTTONDOWN)[0].lparam), 5);
        // The display is released before the next case resets the device.
        display.reset();
    }
}

TEST_F(DisplayTest, TheDeviceCanRefuseSurfaces) {
    ScreenSettings s;
    s.refuse_surfaces = true;
    ASSERT_TRUE(write_screen_settings(s));
    open_window();
    // With surfaces refused, creation fails for the real window and for window 0 alike.
    EXPECT_FALSE(Display::create(window, 480, 640, 0));
    EXPECT_FALSE(Display::create(0, 480, 640, 0));
}

TEST_F(DisplayTest, AWindowedBackBufferIsPaintedAtTheWindowsPlace) {
    handler = [](Window w, std::uint32_t m, std::uintptr_t, std::intptr_t, std::intptr_t&) {
        if (m != WM_PAINT) return false;
        const Rect r = window_rect(w);
        std::vector<std::uint16_t> back(std::size_t(r.width() * r.height()), 0x07E0);
        paint_window(w, back.data(), r.width(), r.height(), r.width());
        return true;
    };
    open_window();
    // The window spans rows 52 to 588, so row 100 is inside it and row 10 is above it.
    move_window(window, Rect{0, 52, 480, 588});
    ASSERT_TRUE(pump_until([&] { return !of(WM_PAINT).empty(); }));
    const Frame shot = screen_shot();
    EXPECT_EQ(shot.pixels[100 * 480 + 10], 0x07E0);
    EXPECT_NE(shot.pixels[10 * 480 + 10], 0x07E0);  // the task bar stays the device's
}

}  // namespace
}  // namespace threadly::testing
