// The phone's window system: one message queue per program process, windows with
// their procedures, timers, capture and focus, and one top-level window shown on the
// phone's screen (an SDL window, or frames in memory when headless).
//
// Everything here runs on the thread that created the WindowSystem (the program's
// user-interface thread), except post_message, post_quit_message and send_message,
// which any thread may call.
#pragma once

#include "device/message_queue.h"
#include "device/screen/messages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace device {

using Window = std::uint32_t;  // 0 is no window

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

struct Msg {
    Window window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
    std::uint32_t time = 0;  // tick_count() when the message was queued
};

using WindowProc = std::function<std::intptr_t(Window, std::uint32_t, std::uintptr_t, std::intptr_t)>;

struct WindowDesc {
    std::string class_name;
    std::u16string title;
    std::uint32_t style = 0;  // WS_VISIBLE, WS_CHILD, ES_*
    Rect rect;                // screen coordinates; a child's are its parent's client coordinates
    Window parent = 0;
    WindowProc proc;          // not needed for the device's own classes ("Edit")
    std::uintptr_t id = 0;    // a child's control id (WM_COMMAND notifications carry it)
};

// Owns the process's window system. At most one exists at a time; the functions
// below act on it and fail (false, 0) when there is none.
class WindowSystem {
public:
    WindowSystem();
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // False for a second one in the same process, which does nothing.
    bool ok() const { return owner_; }

private:
    bool owner_ = false;
};

// Milliseconds since some start, as the platform's tick counter (wraps after 49 days).
std::uint32_t tick_count();

// Windows. A visible top-level window is shown on the phone's screen: the first one
// gets the activation, serves the single-instance hand-over under its class name and
// the remote control. Hidden windows (no WS_VISIBLE) are never shown.
Window create_window(const WindowDesc& desc);
bool destroy_window(Window window);
bool is_window(Window window);
// The first top-level window of that class, 0 when none.
Window find_window(const std::string& class_name);
Window parent_of(Window window);
std::string class_of(Window window);
std::u16string window_title(Window window);
bool set_window_title(Window window, const std::u16string& title);
Rect window_rect(Window window);  // screen coordinates
bool move_window(Window window, const Rect& rect);
// SW_HIDE, SW_SHOW, SW_MINIMIZE, SW_RESTORE. A minimised or hidden top-level window is
// inactive; restoring makes it active again.
bool show_window(Window window, int command);
bool is_minimized(Window window);
bool set_foreground_window(Window window);
Window active_window();
bool invalidate_window(Window window);

// Windows are always enabled here; the call exists for the program's checks.
bool is_window_enabled(Window window);

// A window as the target of device watchers (the contacts watcher): each post becomes
// a posted message to the window with the parameter as wParam. Safe from any thread.
class WindowMessageSink : public MessageSink {
public:
    explicit WindowMessageSink(Window window) : window_(window) {}
    void post(std::uint32_t message, std::uint64_t param) override;

private:
    Window window_;
};

// The message queue.
bool post_message(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
void post_quit_message(int exit_code);
// On the UI thread the procedure runs at once; from another thread the call waits
// until the UI thread has handled it (0 when the window system goes away first).
std::intptr_t send_message(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
// Waits for the next message; false when it is WM_QUIT (out then holds it).
bool get_message(Msg& out);
// Only messages of that window (0: any) in first..last (both 0: any); the others stay
// queued. Messages sent from other threads are still handled meanwhile.
bool get_message(Msg& out, Window window, std::uint32_t first, std::uint32_t last);
// The next message, if any; with remove it is taken off the queue.
bool peek_message(Msg& out, bool remove);
bool peek_message(Msg& out, bool remove, Window window, std::uint32_t first, std::uint32_t last);
std::intptr_t dispatch_message(const Msg& msg);
std::intptr_t default_window_proc(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

// Timers: WM_TIMER with the id every period, while no message is waiting.
bool set_timer(Window window, std::uintptr_t id, std::uint32_t period_ms);
bool kill_timer(Window window, std::uintptr_t id);

// The stylus capture: pointer messages go to the capturing window. Whenever a window
// loses the capture (released, taken by another, window deactivated, hidden or
// destroyed) it gets WM_CAPTURECHANGED once.
Window set_capture(Window window);
bool release_capture();
Window capture_window();

// Keyboard focus: key and character messages go to the focus window, else to the
// active top-level window.
Window set_focus(Window window);
Window focus_window();

// Rewrites the pointer and key messages of one window before they are returned by
// get_message/peek_message (the display surface turns coordinates and arrow keys with
// it). An empty function removes it.
void set_input_transform(Window window, std::function<void(Msg&)> transform);

// Input as the phone's hardware produces it; the SDL events of the host window come
// through here, and tests and the remote control use it directly. Coordinates are
// the phone's pixels of the screen as shown.
enum class PointerAction { Down, Move, Up };
void input_pointer(PointerAction action, int x, int y);
void input_key(std::uint32_t virtual_key, bool down, bool repeat = false);
void input_text(const std::string& utf8);
// Notches of a desktop's mouse wheel with the pointer at x, y (positive away from the
// user): a WM_MOUSEWHEEL to the program's window.
void input_wheel(int x, int y, int notches);

// Whether a key is down, as the key messages taken from the queue so far tell.
bool is_key_down(std::uint32_t virtual_key);

// How many frames the screen has shown so far.
std::uint64_t frames_presented();

}  // namespace device
