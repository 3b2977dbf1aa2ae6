// The phone's screen: its settings (size, density, orientation, desktop zoom), the
// frame it shows, the device's own bars and the input panel, and what the program
// draws onto it. Like the window system, these run on its UI thread (the settings
// functions and another_program_in_front excepted) and do nothing elsewhere.
#pragma once

#include "device/screen/window_system.h"

#include <cstdint>
#include <string>
#include <vector>

namespace device {

// Device settings of the screen, kept in the device registry. The size is the
// screen's at orientation 0; zoom 0 means the largest whole factor that fits the
// host's display.
struct ScreenSettings {
    int width = 480;
    int height = 640;
    int dpi = 192;
    int orientation = 0;  // 0, 90, 180, 270
    int zoom = 0;
    bool refuse_surfaces = false;  // display surfaces cannot be created (windowed only)
};

ScreenSettings read_screen_settings();
bool write_screen_settings(const ScreenSettings& settings);
// Width and height as shown in an orientation (swapped for 90 and 270).
void shown_size(const ScreenSettings& settings, int& width, int& height);

// The screen as the running window system shows it.
struct ScreenState {
    int width = 0, height = 0;  // as shown, after rotation
    int dpi = 0;
    int orientation = 0;
    int zoom = 1;
    bool task_bar = false;     // the device's bars are drawn
    bool menu_bar = false;
    bool input_panel = false;  // raised
    Rect work_area;            // the screen less the bars and the raised input panel
    Rect input_panel_rect;
};
ScreenState screen_state();

// A 16-bit RGB565 picture.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint16_t> pixels;  // rows of width pixels
};

// Shows a whole-screen frame drawn for an orientation, turned to the screen's own
// (direct mode). False when the frame does not fit the screen turned that way.
bool present_frame(const std::uint16_t* pixels, int width, int height, int stride_pixels, int orientation);
// Shows a window's client pixels at its place on the screen (windowed mode; call on
// WM_PAINT, it also validates the window).
bool paint_window(Window window, const std::uint16_t* pixels, int width, int height, int stride_pixels);
// The phone's pixels as last shown: the program's frame with the bars, edit
// controls and input panel on top.
Frame screen_shot();

// Turns the screen at once: settings written, buffers and host window resized, and
// every top-level window told with WM_SETTINGCHANGE (SETTINGCHANGE_RESET).
bool rotate_screen(int orientation);

// The user goes to the phone's home screen: the program is minimised and inactive.
void go_home();
// Another program came in front (a started program, a document, a call, a contact
// card): the shown program goes to the background. Any thread; no-op without a
// window system.
void another_program_in_front();

// The platform type string the system parameters report: this phone is a "PocketPC".
std::u16string platform_type();

// The task bar, menu bar and soft keys (the "aygshell" calls end here).
// Full screen: which bars the device draws while the program's window is on top.
void set_task_bar_shown(bool shown);
void set_input_button_shown(bool shown);
// A menu bar for a window: a device window along the bottom edge; moving it below
// the screen hides it. The soft keys send key messages, or WM_HOTKEY to the owner
// when the owner took them over.
Window create_menu_bar(Window owner);
void set_soft_key_text(int index, const std::u16string& text);
int bar_height();

// The input panel (on-screen keyboard).
void set_input_panel(bool up);
bool input_panel_up();

// What the remote control asks of the program's user interface. The window's owner
// registers one; it is called on the UI thread.
class ScreenInspector {
public:
    virtual ~ScreenInspector() = default;
    // {"forms": [...]} as the remote control's dump prints it.
    virtual std::string dump_json() = 0;
    // True while the program will draw again without further input (a redraw is
    // pending, an animation or transition runs).
    virtual bool busy() = 0;
};
void set_screen_inspector(ScreenInspector* inspector);  // not owned; nullptr removes it

}  // namespace device
