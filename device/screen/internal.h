// State shared by the parts of the window system (queue, screen, controls, remote
// control). Not for use outside device/screen.
#pragma once

#include "device/screen/screen.h"
#include "device/screen/window_system.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace device::detail {

// A window class the device implements itself ("Edit", the menu bar).
class Control {
public:
    virtual ~Control() = default;
    virtual std::intptr_t proc(Window self, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) = 0;
    // Draws the control at its place on the screen.
    virtual void draw(Frame& frame, const Rect& screen_rect) { (void)frame, (void)screen_rect; }
    // The text the remote control's state reports (stars for a password field).
    virtual std::u16string shown_text() const { return {}; }
    virtual bool is_edit() const { return false; }
    // Where SDL text input places input-method windows (screen coordinates).
    virtual Rect caret_rect(const Rect& screen_rect) const { return screen_rect; }
};

struct WindowRec {
    Window id = 0;
    std::string class_name;
    std::u16string title;
    std::uint32_t style = 0;
    Rect rect;  // as given: screen coordinates, or the parent's client coordinates
    Window parent = 0;
    WindowProc proc;
    std::uintptr_t control_id = 0;
    std::shared_ptr<Control> control;
    std::function<void(Msg&)> transform;
    bool visible = false;
    bool minimized = false;
    bool invalid = false;
};

struct QueueItem {
    enum class Kind { Posted, Pointer, Key, Char, Internal } kind = Kind::Posted;
    Msg msg;
    PointerAction action = PointerAction::Move;
    int x = 0, y = 0;
    std::uint32_t vk = 0;
    bool down = false, repeat = false;
    char16_t unit = 0;
    std::function<void()> run;      // Internal: runs on the UI thread
    std::function<void()> abandon;  // Internal: the window system went away first
    bool urgent = false;            // Internal: runs inside filtered gets too
};

struct TimerRec {
    Window window = 0;
    std::uintptr_t id = 0;
    std::uint32_t period = 0;
    std::uint32_t due = 0;
};

// What the device itself does with a press: a soft key, the input-panel button, a key
// of the input panel, the task bar.
enum class PressTarget { None, Window, TaskBar, SoftKey0, SoftKey1, InputButton, InputPanel };

class RemoteServer;
class InstanceServer;
struct RemoteCall;

// A listening Unix socket served by a thread of its own, one client at a time; the
// destructor stops the thread and removes the socket file.
class SocketServer {
public:
    using Serve = std::function<void(int client, const std::atomic<bool>& stopping)>;
    SocketServer(int fd, std::string path, Serve serve);
    virtual ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

private:
    void run();
    int fd_;
    std::string path_;
    Serve serve_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
bool read_exactly(int fd, void* data, std::size_t size);
bool write_exactly(int fd, const void* data, std::size_t size);
void set_socket_timeouts(int fd, int seconds);

struct Core {
    std::thread::id ui_thread;

    // Guarded by lock: the queue and the quit request, which other threads reach.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<QueueItem> queue;
    bool quit = false;
    int quit_code = 0;

    // The rest belongs to the UI thread.
    std::map<Window, std::unique_ptr<WindowRec>> windows;
    Window next_id = 0x100;
    std::vector<TimerRec> timers;
    Window capture = 0, focus = 0, active = 0, main = 0;
    bool pointer_down = false;
    std::array<bool, 256> keys_down{};  // as the key messages taken so far say
    PressTarget press = PressTarget::None;

    // The screen.
    ScreenSettings settings;
    int width = 0, height = 0;  // as shown
    int zoom = 1;
    Frame content;   // what the program last drew
    Frame shown;     // content with the device's bars, controls and input panel
    bool needs_compose = true;
    std::uint64_t frames = 0;
    bool sdl_ready = false;
    SDL_Window* host_window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool task_bar_shown = true;
    bool input_button_shown = true;
    Window menu_bar = 0, menu_owner = 0;
    bool soft_keys_taken = false;
    std::u16string soft_key_text[2];
    bool panel_up = false;
    int panel_page = 0;
    bool panel_shift = false;
    int panel_pressed = -1;
    std::uint32_t clock_minute = 0xFFFFFFFF;

    ScreenInspector* inspector = nullptr;
    std::vector<std::shared_ptr<RemoteCall>> remote_calls;  // handled, waiting for the program to be idle
    int remote_x = 0, remote_y = 0;                         // where the remote finger last was
    std::shared_ptr<RemoteServer> remote;
    std::shared_ptr<InstanceServer> instance;
};

// The running window system, or nullptr.
Core* core();
bool on_ui_thread(const Core& c);

WindowRec* find(Core& c, Window w);
Rect screen_rect_of(Core& c, Window w);
std::intptr_t call_proc(Core& c, Window w, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
void enqueue(Core& c, QueueItem item);
// From any thread: runs `run` on the UI thread inside get/peek; `abandon` instead when
// the window system ends first. Urgent work (a caller waits for an answer, as for a
// sent message) also runs inside filtered gets. False when there is no window system.
bool post_internal(std::function<void()> run, std::function<void()> abandon, bool urgent = false);
void send_to_top_levels(Core& c, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
void set_active(Core& c, bool active);

// screen.cpp
void screen_start(Core& c);                // settings, SDL, buffers
void screen_show_host_window(Core& c, bool shown);
void screen_title_changed(Core& c);
void screen_stop(Core& c);
void screen_pump_host_events(Core& c);
void screen_compose_and_show(Core& c);    // composes when needed and shows the frame
bool screen_pointer(Core& c, PointerAction action, int x, int y);  // true when the device took it
Rect screen_work_area(Core& c);
Rect panel_rect(Core& c);
Rect menu_bar_rect(Core& c);
bool menu_bar_visible(Core& c);
bool task_bar_visible(Core& c);
void mark_screen_changed(Core& c);

// input_panel.cpp
void panel_draw(Core& c, Frame& frame);
void panel_pointer(Core& c, PointerAction action, int x, int y);

// edit_control.cpp
std::shared_ptr<Control> make_edit_control(const WindowDesc& desc);
std::shared_ptr<Control> make_menu_bar_control(Window owner);

// remote.cpp: a frame was shown / the queue ran dry.
void remote_frame_presented(Core& c);
void remote_idle(Core& c);
std::shared_ptr<RemoteServer> start_remote_server(Core& c);
void stop_remote_server(std::shared_ptr<RemoteServer>& server);

// single_instance.cpp
std::shared_ptr<InstanceServer> start_instance_server(const std::string& class_name, Window window);
void stop_instance_server(std::shared_ptr<InstanceServer>& server);

}  // namespace device::detail
