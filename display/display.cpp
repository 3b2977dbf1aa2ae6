/*
 * Creates a full-screen RGB565 frame for a window in a requested quarter-turn orientation and
 * hands it to the device, which turns it onto the screen. create() checks the window, the screen
 * and the device settings. It sizes the frame from the screen, swapping width and height when the
 * two orientations differ by an odd number of quarter turns, and installs an input transform on
 * the window; the destructor removes it. Callers draw through lock() and show the frame with
 * present(). Log lines go to one process-wide callback, and a mutex keeps set_log from replacing
 * it while a line is being delivered.
 */
#include "display/display.h"

#include "device/screen/screen.h"

#include <cstdio>
#include <mutex>

namespace threadly {
namespace {

// Guards g_log, which set_log may replace while log_line on another thread is calling it.
std::mutex g_log_lock;
std::function<void(const std::string&)> g_log;

// With no callback set, the line is dropped.
void log_line(const std::string& line) {
    std::lock_guard guard(g_log_lock);
    if (g_log) g_log(line);
}

// Clockwise quarter turns from `from` to `to`, always in 0..3; adding 4 before the second % makes
// negative differences positive. Example: from 270 to 0 gives -3 % 4 = -3, plus 4 is 1, so one
// turn.
int quarter_turns(int from, int to) { return (((to - from) / 90) % 4 + 4) % 4; }

}  // namespace

void Display::set_log(std::function<void(const std::string&)> log) {
    std::lock_guard guard(g_log_lock);
    g_log = std::move(log);
}

std::unique_ptr<Display> Display::create(device::Window window, int width, int height, int orientation) {
    const device::ScreenState screen = device::screen_state();
    char line[128];
    // Orientations are logged in quarter turns, not degrees.
    std::snprintf(line, sizeof line, "Display::Create( hwnd = %08X, W:%d, H:%d, O:%d, S:%d )", unsigned(window), width,
                  height, orientation / 90, screen.orientation / 90);
    log_line(line);
    // Refuses a dead window, a screen of width 0, and any orientation that is not 0, 90, 180 or
    // 270.
    if (!device::is_window(window) || screen.width == 0 || orientation % 90 != 0 || orientation < 0 ||
        orientation > 270) {
        log_line("Display::Create failed: no window or screen");
        return nullptr;
    }
    if (device::read_screen_settings().refuse_surfaces) {
        log_line("Display::Create failed: the device gives no surfaces");
        return nullptr;
    }
    // Example: a 240x320 screen at 0 with a surface asked for at 90 is one turn, which is odd, so
    // the surface is 320 wide and 240 high.
    const bool turned = quarter_turns(screen.orientation, orientation) % 2 == 1;
    const int w = turned ? screen.height : screen.width, h = turned ? screen.width : screen.height;
    std::unique_ptr<Display> display(new Display(window, w, h, orientation));
    // The lambda keeps a raw pointer to the new Display; the destructor clears the transform while
    // the window still exists, so it is not called on a dead Display.
    device::set_input_transform(window, [d = display.get()](device::Msg& msg) { d->turn_input(msg); });
    return display;
}

// One zeroed pixel per position, rows packed with a stride equal to the width; the size_t product
// keeps large sizes from overflowing int.
Display::Display(device::Window window, int width, int height, int orientation)
    : window_(window), width_(width), height_(height), orientation_(orientation),
      frame_(std::size_t(width) * std::size_t(height), 0) {}

Display::~Display() {
    if (device::is_window(window_)) device::set_input_transform(window_, nullptr);
}

bool Display::is_valid() { return device::is_window(window_) && !device::is_minimized(window_); }

// Hands out the frame's own storage, so drawing writes straight into what present() sends.
DisplayBitmap Display::lock() { return DisplayBitmap{frame_.data(), width_, height_, width_}; }

// The flags are ignored; a refused frame is only logged.
void Display::present(std::uint32_t) {
    if (!device::present_frame(frame_.data(), width_, height_, width_, orientation_))
        log_line("Display::present: the frame does not fit the screen");
}

// The screen shows the frame turned clockwise by (screen - surface) quarter turns;
// positions and arrows on the screen are turned back into the frame's.
void Display::turn_input(device::Msg& msg) const {
    // Turns from the surface to the current screen orientation, read on every message; zero means
    // positions and keys already match the frame.
    const int turns = quarter_turns(orientation_, device::screen_state().orientation);
    if (turns == 0) return;
    if (msg.message == device::WM_KEYDOWN || msg.message == device::WM_KEYUP) {
        // Left, up, right, down in clockwise order; stepping back by `turns` undoes the screen's
        // turn. Example: one turn maps VK_UP (index 1) to VK_LEFT (index 0). Other keys pass
        // unchanged.
        static constexpr std::uint32_t kCycle[] = {device::VK_LEFT, device::VK_UP, device::VK_RIGHT, device::VK_DOWN};
        for (int i = 0; i < 4; ++i)
            if (msg.wparam == kCycle[i]) {
                msg.wparam = kCycle[(i - turns + 4) % 4];
                break;
            }
        return;
    }
    // Every message other than key down and up is treated as carrying a window position: it is
    // moved to screen coordinates, turned, and moved back.
    const device::Rect r = device::window_rect(window_);
    const int sx = device::x_of(msg.lparam) + r.left, sy = device::y_of(msg.lparam) + r.top;
    int x = sx, y = sy;
    // Example with height_ 240 and one turn: screen point (10, 20) becomes x 20, y 229.
    if (turns == 1) x = sy, y = height_ - 1 - sx;
    else if (turns == 2) x = width_ - 1 - sx, y = height_ - 1 - sy;
    else x = width_ - 1 - sy, y = sx;
    msg.lparam = device::make_lparam(x - r.left, y - r.top);
}

}  // namespace threadly
