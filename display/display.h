// The full-screen 16-bit display surface: a frame in the requested orientation that
// present() shows on the phone's screen, turned when the screen's own orientation
// differs. While a surface exists, stylus positions and arrow keys reaching its window
// are turned the other way, so the program sees its frame's coordinates.
#pragma once

#include "device/screen/window_system.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

// The RGB565 pixels to draw into; valid until present().
struct DisplayBitmap {
    std::uint16_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // in pixels
};

class Display {
public:
    // A surface for the window at the orientation (0, 90, 180, 270); its size is the
    // screen's seen in that orientation (width and height are the caller's wish and
    // only logged). nullptr when the device refuses surfaces or the window is gone.
    static std::unique_ptr<Display> create(device::Window window, int width, int height, int orientation);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int orientation() const { return orientation_; }

    // Begins a frame; false when there is nothing to show it on.
    bool is_valid();
    DisplayBitmap lock();
    // Shows the frame (flag bit 0: wait for the screen first; the screen is always ready).
    void present(std::uint32_t flags);

    // Where the surface's log lines go ("Display::Create( ... )"); none by default.
    static void set_log(std::function<void(const std::string&)> log);

private:
    Display(device::Window window, int width, int height, int orientation);
    void turn_input(device::Msg& msg) const;

    device::Window window_;
    int width_, height_, orientation_;
    std::vector<std::uint16_t> frame_;
};

}  // namespace threadly
