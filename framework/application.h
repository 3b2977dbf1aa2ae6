// The application shell: the process's one window (GameBase), the message loop and
// frame clock, platform keys and stylus turned into KeyEvent and PointerEvent for the
// top form, the form stack with overlays, dimming and transitions, rendering in
// windowed or direct mode, and the hand-over from a second instance.
#pragma once

#include "device/screen/window_system.h"
#include "framework/form.h"
#include "framework/scheduler.h"
#include "skin/draw/color.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/input.h"
#include "skin/text/font_desc.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

class Display;
class Edit;
class ScreenTransition;
class ScreenRecorder;
class ShellInspector;

struct ScreenMetrics {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t usable_width = 0;
    std::int32_t usable_height = 0;
    std::int32_t orientation = 0;  // 0..3 quarter turns
    std::int32_t dpi = 0;
    std::int32_t scale = 0;  // 0 below 192 dots per inch, 1 from 192, 2 from 384

    bool same_screen(const ScreenMetrics& o) const {
        return width == o.width && height == o.height && orientation == o.orientation && dpi == o.dpi;
    }
};

// The controller's side of the shell. Never owned by the application.
class ApplicationListener {
public:
    virtual void on_command_line(const std::u16string& text) = 0;
    virtual bool on_close() = 0;  // false vetoes closing
    virtual void on_form_shown(Form* form) = 0;
    virtual void on_form_closed(Form* form, bool animated) = 0;
    virtual void on_resolution_changed() = 0;
    virtual void on_help() = 0;
    virtual void on_deactivate() = 0;
    virtual void on_activate() = 0;
    virtual bool on_key_filter(const KeyEvent& event) = 0;  // true: handled

protected:
    ~ApplicationListener() = default;
};

// Sees every window message after the shell's own handling.
class MessageHook {
public:
    virtual void on_message(device::Window window, std::uint32_t message, std::uintptr_t wparam,
                            std::intptr_t lparam) = 0;

protected:
    ~MessageHook() = default;
};

// The program's key code of a virtual key (KEY_NONE for keys the program has not).
std::uint32_t key_code_of_virtual_key(std::uint32_t virtual_key);

class Application;

// The window object: the window, the menu bar, the display surface or back buffer,
// the scheduler and the per-window state.
class GameBase {
public:
    explicit GameBase(Application& app, const std::u16string& name);
    ~GameBase();
    GameBase(const GameBase&) = delete;
    GameBase& operator=(const GameBase&) = delete;

    device::Window window() const { return window_; }
    CActiveScheduler& scheduler() { return *scheduler_; }
    const std::string& class_name() const { return class_name_; }

private:
    friend class Application;

    std::intptr_t window_proc(device::Window window, std::uint32_t message, std::uintptr_t wparam,
                              std::intptr_t lparam);
    void on_create();
    void handle_key(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
    void pointer_to_form(bool button, std::int32_t x, std::int32_t y, std::uint8_t down, std::uint8_t cancelled);
    void paint();
    // EN_CHANGE: the control's text into the focused edit, with automatic capitals.
    void on_edit_changed();
    void release_instance_lock();

    Application& app_;
    std::string class_name_;
    std::u16string name_;
    std::unique_ptr<CActiveScheduler> scheduler_;
    device::Msg last_msg_;
    device::Window window_ = 0;
    device::Window menu_bar_ = 0;
    std::uint8_t inactive_ = 0;
    std::uint8_t suspended_ = 0;
    std::int32_t last_up_x_ = kNoPointerPosition;
    std::int32_t last_up_y_ = kNoPointerPosition;
    Edit* focused_edit_ = nullptr;
    device::Window edit_control_ = 0;
    device::Window sip_pref_ = 0;
    bool sip_was_up_ = false;
    std::int32_t menu_bar_height_ = 0;
    std::uint32_t last_tick_ = 0;
    std::unique_ptr<Display> display_;
    std::uint8_t windowed_ = 1;
    std::uint8_t show_task_bar_ = 1;
    std::uint8_t game_input_ = 1;
    std::int32_t surface_width_ = 0, surface_height_ = 0, surface_orientation_ = 0;
    RenderSurface back_buffer_;
    std::deque<std::u16string> command_lines_;
    ScreenMetrics metrics_;
    ScreenMetrics work_area_;
    std::uint8_t menu_bar_shown_ = 1;
    std::unique_ptr<ScreenRecorder> recorder_;
    MessageHook* hooks_[2] = {nullptr, nullptr};
    PointerEvent last_pointer_;
    bool timer_running_ = false;
};

class Application {
public:
    static constexpr std::uintptr_t kFrameTimerId = 2;
    static constexpr std::uint32_t kFrameTimerMs = 40;
    static constexpr std::uint32_t kCommandLineMessage = 0x422;  // WM_USER + 34
    static constexpr std::int32_t kFullBrightness = 256;
    static constexpr std::int32_t kOverlayDim = 128;

    explicit Application(const std::u16string& name);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* instance();

    // The main loop; returns when the quit arrives.
    void run();
    // Dispatches until the queue is empty, a quit arrives (kept for the main loop) or
    // the frame timer was dispatched; then one frame tick.
    void pump_until_tick();
    // One frame: update and, when something changed, draw and present.
    void tick(bool from_loop = true);

    void show_form(Form* form, bool overlay, bool animated);
    bool close_form(Form* form, bool animated);
    std::size_t form_count() const { return stack_.size(); }
    Form* top_form() const { return stack_.empty() ? nullptr : stack_.back().form; }
    bool top_is_overlay() const { return !stack_.empty() && stack_.back().overlay; }
    Form* form_at(std::size_t i) const { return stack_[i].form; }
    bool overlay_at(std::size_t i) const { return stack_[i].overlay != 0; }
    bool dirty = true;

    void set_windowed(bool show_task_bar);
    void set_direct(std::int32_t orientation);
    void set_game_input(bool on);
    void suspend();
    bool is_running() const;
    void minimize();
    void activate_window();
    void quit();
    ScreenMetrics work_area() const;
    // The screen as it is now, in its present orientation (the work area follows the
    // display surface, which keeps the orientation it was made for).
    ScreenMetrics screen_metrics() const { return measure(); }
    void set_message_hook(MessageHook* hook);
    void remove_message_hook(MessageHook* hook);
    void set_listener(ApplicationListener* listener) { listener_ = listener; }
    ApplicationListener* listener() const { return listener_; }

    GameBase& window() { return *window_; }
    const std::u16string& name() const { return name_; }
    const std::vector<std::u16string>& emergency_numbers() const { return emergency_numbers_; }
    const std::u16string& typed_digits() const { return typed_digits_; }
    std::int32_t dim_level() const { return dim_level_; }
    bool transition_running() const { return transition_ != nullptr; }
    bool direct() const;
    // Whether a frame is due without further input (for the remote control's wait).
    bool busy() const;
    // The dt of the last frame tick, in seconds.
    double last_dt() const { return last_dt_; }

    // Moves the native edit control to the edit (creating it with create when there is
    // none) or, with none, ends text entry. While it exists the shell renders windowed.
    void set_edit_focus(Edit* edit, bool create);
    Edit* focused_edit() const { return window_ ? window_->focused_edit_ : nullptr; }
    device::Window edit_control() const { return window_ ? window_->edit_control_ : 0; }
    // Whether the input panel was up when text entry last ended.
    bool sip_was_up() const { return window_ && window_->sip_was_up_; }

    // The millisecond clock frames go by; an empty function restores the tick counter.
    void set_clock(std::function<std::uint32_t()> clock) { clock_ = std::move(clock); }

private:
    friend class GameBase;
    friend class ShellInspector;
    struct Entry {
        Form* form;
        std::uint8_t overlay;
    };

    void dispatch_key(const KeyEvent& event);
    void resolution_changed();
    void layout();
    void place_form(Form& form);
    bool redraw_needed() const;
    void render(RenderSurface& surface);
    void render_direct();
    void draw_screen(RenderSurface& surface);  // what the screen shows now, without dimming steps
    void snapshot_form(Form& form);
    void start_transition(Form& form, bool backwards);
    std::uint32_t now() const;
    void record_frame(const Bitmap& frame);
    ScreenMetrics measure() const;

    Color background_{0, 0, 0, 255};
    ApplicationListener* listener_ = nullptr;
    std::u16string name_;
    std::vector<Entry> stack_;
    RenderSurface snapshot_;
    std::int32_t dim_level_ = kFullBrightness;
    std::unique_ptr<ScreenTransition> transition_;
    Form* closing_form_ = nullptr;
    std::unique_ptr<GameBase> window_;
    FontDesc default_font_;
    bool redraw_pending_ = true;
    std::vector<std::u16string> emergency_numbers_;
    std::u16string typed_digits_;
    std::function<std::uint32_t()> clock_;
    double last_dt_ = 0;
    RenderSurface frame_;  // direct mode draws here, then copies to the display
    std::unique_ptr<ShellInspector> inspector_;
    std::unique_ptr<class ShellElementTypes> element_types_;
};

// A second start: hands the command line to the running instance's window and
// returns true; the caller then ends. False when no instance runs (this process then
// holds the instance lock until its window exists).
bool show_running_instance_open_bracket(const std::u16string& command_line, const std::u16string& name);

// Whether the platform calls itself a smartphone (computed once).
bool static_capability_is_smartphone();
// Automatic capitals on the text typed so far: the last character becomes a capital
// when it is the first, or follows one of ".!?" and a space. True when it changed.
bool capitalize_last(std::u16string& text);
// Lets a waiting second instance go on: called once this instance's window exists.
void release_single_instance_lock();

}  // namespace threadly
