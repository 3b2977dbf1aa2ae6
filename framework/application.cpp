/*
 * Runs the program's main window and form stack on the phone. GameBase owns the native window,
 * menu bar, frame timer, optional direct display surface, edit control and message hooks, and
 * turns window messages into key, pointer, character and lifecycle calls on the Application and
 * its listener. Application keeps a stack of forms and draws the top one, with transitions,
 * overlays over a darkened snapshot and a fade-in, either into the direct surface from its own
 * loop or into a back buffer on paint messages. Switching between direct and windowed drawing and
 * starting or ending text entry go through set_direct, set_windowed and set_edit_focus, which all
 * end in layout().
 */
#include "framework/application.h"

#include "device/pim.h"
#include "device/screen/aygshell.h"
#include "device/screen/messages.h"
#include "device/screen/screen.h"
#include "display/display.h"
#include "framework/edit.h"
#include "framework/inspector.h"
#include "framework/recorder.h"
#include "framework/transition.h"
#include "framework/vlist.h"
#include "framework/widget_types.h"
#include "platform/log.h"
#include "platform/programs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "skin/elements/element_registry.h"
#include "skin/file/properties.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace threadly {

// The element types: the skin engine's own and the widgets.
class ShellElementTypes : public WidgetTypes {};

namespace {

// One Application and one GameBase per process; each constructor reports through gluck when one
// already exists.
Application* g_application = nullptr;
GameBase* g_game_base = nullptr;

constexpr char16_t kOrvanoKey[] = u"HKEY_CURRENT_USER\\Software\\Orvano";

// The id the native edit control is created with.
constexpr std::uintptr_t kEditControlId = 1;

// The innermost shown list under the point (the form's coordinates, as its pointer
// events have them), for the desktop's mouse wheel.
VList* list_at(Element& element, Point point) {
    // Children are tried from last to first, and the recursion comes before the child's own test,
    // so a list nested inside another list wins.
    for (std::size_t i = element.child_count(); i-- > 0;) {
        Element* child = element.child(i);
        if (!child->shown() || !child->hit_test(point)) continue;
        if (VList* inner = list_at(*child, point)) return inner;
        if (auto* list = dynamic_cast<VList*>(child)) return list;
    }
    return nullptr;
}

// Red in bits 16-23, green in 8-15, blue in 0-7.
std::uint32_t rgb_of(Color c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }

// The control keeps Windows line ends; the elements keep "\n".
std::u16string from_control(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    // Example: "a\r\nb" becomes "a\nb".
    for (char16_t c : text)
        if (c != u'\r') out += c;
    return out;
}

std::u16string to_control(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'\r') continue;  // a stray one would come back doubled
        // Example: "a\nb" becomes "a\r\nb", and "a\r\nb" also becomes "a\r\nb".
        if (c == u'\n') out += u'\r';
        out += c;
    }
    return out;
}

std::u16string control_text(device::Window control) {
    const auto length = device::send_message(control, device::WM_GETTEXTLENGTH, 0, 0);
    // One extra character for the terminator the control writes; a negative length counts as 0.
    std::u16string text(static_cast<std::size_t>(std::max<std::intptr_t>(length, 0)) + 1, u'\0');
    const auto got = device::send_message(control, device::WM_GETTEXT, text.size(), reinterpret_cast<std::intptr_t>(text.data()));
    // Trimmed to the count the control reports having copied.
    text.resize(static_cast<std::size_t>(std::max<std::intptr_t>(got, 0)));
    return text;
}

void set_control_text(device::Window control, const std::u16string& text) {
    device::send_message(control, device::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
}

void caret_to_end(device::Window control, std::size_t length) {
    // Equal start and end put the caret at that position with nothing selected.
    device::send_message(control, device::EM_SETSEL, length, static_cast<std::intptr_t>(length));
    device::send_message(control, device::EM_SCROLLCARET, 0, 0);
}

// The upper case of one character, for the scripts the phone's languages use.
char16_t upper(char16_t c) {
    // Each lower-case range sits a fixed distance above its capitals. Example: 0x3B1 gives 0x391;
    // 0xF7 and 0x3C2 are excluded because they have no capital 32 below. Anything outside these
    // ranges is returned unchanged.
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 32);
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
    return c;
}

}  // namespace

// Capitalises the last character when it is the whole text or follows ". ", "! " or "? ". Example:
// "Hi. t" becomes "Hi. T". Returns false, leaving the text as it was, when the rule does not apply
// or the character has no capital here.
bool capitalize_last(std::u16string& text) {
    const std::size_t n = text.size();
    const bool first = n == 1;
    const bool after_sentence =
        n > 2 && text[n - 2] == u' ' && (text[n - 3] == u'.' || text[n - 3] == u'!' || text[n - 3] == u'?');
    if (!first && !after_sentence) return false;
    const char16_t up = upper(text[n - 1]);
    if (up == text[n - 1]) return false;
    text[n - 1] = up;
    return true;
}

namespace {

template <class Fn>
Fn shell_export(const char* name) {
    // Looks the export up by the given name; callers test the result for null before calling it.
    return reinterpret_cast<Fn>(get_proc_address(load_library(u"aygshell.dll"), name));
}

std::vector<std::u16string> read_emergency_numbers() {
    std::vector<std::u16string> numbers;
    const auto fill = shell_export<device::EmergencyNumbersFn>("#128");
    if (!fill) return numbers;
    constexpr std::uint32_t kBytes = 4096;
    char16_t buffer[kBytes / 2] = {};
    // A nonzero result from the function leaves the list empty.
    if (fill(buffer, kBytes) != 0) return numbers;
    // A list of terminated strings ending with an empty one; at most 2047 characters.
    std::u16string current;
    // Example: "112\0" "911\0" "\0" yields {"112", "911"}. The zeroed buffer ends the scan even
    // when the list fills it.
    for (std::size_t i = 0; i < 2047; ++i) {
        if (buffer[i] != 0) {
            current += buffer[i];
            continue;
        }
        if (current.empty()) break;
        numbers.push_back(current);
        current.clear();
    }
    return numbers;
}

// True only when the call function returns 0; destination points into `number`, which outlives the
// call.
bool place_call(const std::u16string& number) {
    const auto call = reinterpret_cast<device::PhoneMakeCallFunction>(
        get_proc_address(load_library(u"phone.dll"), "PhoneMakeCall"));
    if (!call) {
        log() << u"Application: no PhoneMakeCall\n";
        return false;
    }
    device::PhoneMakeCallInfo info;
    info.size = sizeof info;
    info.flags = device::kMakeCallDefault;
    info.destination = number.c_str();
    return call(&info) == 0;
}

void blit_copy(const RenderSurface& from, RenderSurface& to) {
    const Bitmap& a = from.bitmap();
    Bitmap& b = to.bitmap();
    const std::int32_t rows = std::min(a.height(), b.height());
    // Only the overlapping top-left rectangle is copied, one row at a time, with each bitmap's own
    // row addresses.
    const std::size_t bytes = sizeof(std::uint16_t) * static_cast<std::size_t>(std::min(a.width(), b.width()));
    for (std::int32_t y = 0; y < rows; ++y) std::memcpy(b.row(y), a.row(y), bytes);
}

}  // namespace

std::uint32_t key_code_of_virtual_key(std::uint32_t vk) {
    using namespace device;
    // Letters and digits rely on KEY_A..KEY_Z and KEY_0..KEY_9 being consecutive. Example: 0x43
    // gives KEY_A + 2.
    if (vk >= 0x41 && vk <= 0x5A) return KEY_A + (vk - 0x41);
    if (vk >= 0x30 && vk <= 0x39) return KEY_0 + (vk - 0x30);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return KEY_0 + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SHIFT: return KEY_SHIFT;
    case VK_CONTROL: return KEY_CTRL;
    case VK_MENU: return KEY_ALT;
    case VK_LEFT: return KEY_LEFT;
    case VK_RIGHT: return KEY_RIGHT;
    case VK_UP: return KEY_UP;
    case VK_DOWN: return KEY_DOWN;
    case VK_RETURN: return KEY_ENTER;
    case VK_SPACE: return KEY_SPACE;
    case VK_BACK:
    // Back and Escape both act as backspace; anything not listed below gives KEY_NONE.
    case VK_ESCAPE: return KEY_BACKSPACE;
    case VK_DELETE: return KEY_DEL;
    case VK_INSERT: return KEY_INSERT;
    case VK_HOME: return KEY_HOME;
    case VK_END: return KEY_END;
    case VK_NEXT: return KEY_PAGE_DOWN;
    case VK_PRIOR: return KEY_PAGE_UP;
    case VK_TAB: return KEY_TAB;
    case VK_APPS: return KEY_CONTEXT_MENU;
    case VK_MULTIPLY:
    case VK_F8: return KEY_STAR;
    case VK_F9: return KEY_HASH;
    case VK_F3: return KEY_CALL_MAKE;
    case VK_F4: return KEY_CALL_END;
    case VK_F1: return KEY_SOFT_LEFT;
    case VK_F2: return KEY_SOFT_RIGHT;
    case VK_F6: return KEY_VOLUME_UP;
    case VK_F7: return KEY_VOLUME_DOWN;
    case VK_ADD: return KEY_PLUS;
    case VK_SUBTRACT: return KEY_MINUS;
    case VK_DECIMAL: return KEY_DOT;
    case VK_DIVIDE: return KEY_SLASH;
    default: return KEY_NONE;
    }
}

bool static_capability_is_smartphone() {
    // Read and logged once per process; the comparison lower-cases only A..Z in the first 199
    // characters.
    static const bool smartphone = [] {
        std::u16string type = device::platform_type().substr(0, 199);
        log() << u"static_capability_is_smartphone=" << type << u"\n";
        std::transform(type.begin(), type.end(), type.begin(),
                       [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; });
        return type == u"smartphone";
    }();
    return smartphone;
}

// ---------------------------------------------------------------------------------
// GameBase

GameBase::GameBase(Application& app, const std::u16string& name)
    : app_(app), class_name_("VeneerClass_" + to_utf8(name)), name_(name) {
    // A second instance is reported but still takes over g_game_base.
    if (g_game_base) gluck(u"instance != 0", u"Application::Application");
    g_game_base = this;
    scheduler_ = std::make_unique<CActiveScheduler>(class_name_);

    // 1. The input panel as the user left it.
    sip_was_up_ = false;
    // The remembered input-panel state; set_edit_focus writes it back when text entry ends.
    reg_read_bool(kOrvanoKey, u"SIPPreference", sip_was_up_);
    // 2. Screen recording, a development aid.
    recorder_ = ScreenRecorder::open_if_requested();
    // 3-4. The window over the whole screen.
    log() << u" GameBase 0 " << tick_count() << u"\n";
    metrics_ = app_.measure();
    device::WindowDesc desc;
    desc.class_name = class_name_;
    desc.title = name;
    desc.style = device::WS_VISIBLE | device::WS_CLIPCHILDREN;
    desc.rect = device::Rect{0, 0, metrics_.width, metrics_.height};
    // The lambda forwards every message; window_proc sends those for other windows straight to the
    // default procedure.
    desc.proc = [this](device::Window w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
        return window_proc(w, m, wp, lp);
    };
    log() << u" GameBase 1 " << tick_count() << u"\n";
    window_ = device::create_window(desc);
    log() << u" GameBase 2 " << tick_count() << u"\n";
    // Without a window there is no menu bar and no frame timer, and layout() returns at once
    // because window_ stays 0.
    if (!window_) {
        log() << u"GameBase: window not created\n";
        return;
    }
    // on_create calls app_.layout(), which returns at once while the Application's window_ is
    // still being built; the Application constructor lays out afterwards.
    on_create();
    log() << u" GameBase 3 " << tick_count() << u"\n";
    // 5. A second instance may look for this window from now on.
    release_instance_lock();
    log() << u" GameBase 4 " << tick_count() << u"\n";
    // 6. The frame timer of windowed mode.
    device::set_timer(window_, Application::kFrameTimerId, Application::kFrameTimerMs);
    timer_running_ = true;
    log() << u" GameBase 5 " << tick_count() << u"\n";
}

GameBase::~GameBase() {
    // The scheduler goes first; the timer is killed before the window is destroyed.
    scheduler_.reset();
    if (window_) {
        device::kill_timer(window_, Application::kFrameTimerId);
        const device::Window window = window_;
        window_ = 0;  // messages of the destruction find no shell any more
        device::destroy_window(window);
    }
    recorder_.reset();
    display_.reset();
    release_instance_lock();
    g_game_base = nullptr;
}

void GameBase::on_create() {
    const auto create_bar = shell_export<device::SHCreateMenuBarFn>("SHCreateMenuBar");
    device::SHMenuBarInfo info;
    info.parent = window_;
    info.flags = device::SHCMBF_EMPTYBAR;
    // Soft keys F1 and F2 are taken over from the bar, with the flags in both halves of lparam;
    // the bar's height is kept for layout().
    info.resource = 1117;  // the bar of platform version 5 and later, as this phone is
    if (create_bar && create_bar(&info) && info.menu_bar) {
        menu_bar_ = info.menu_bar;
        const std::uint32_t flags = device::SHMBOF_NODEFAULT | device::SHMBOF_NOTIFY;
        for (std::uint32_t key : {device::VK_F1, device::VK_F2})
            device::send_message(menu_bar_, device::SHCMBM_OVERRIDEKEY, key, device::make_lparam(flags, flags));
        menu_bar_height_ = device::window_rect(menu_bar_).height();
        if (const auto hook = shell_export<device::MenuBarHookFn>("#188")) hook(window_);
    }
    app_.layout();
}

void GameBase::release_instance_lock() { release_single_instance_lock(); }

// Messages handled here still reach the hooks and the default procedure, except WM_CLOSE, a used
// WM_COPYDATA and a handled WM_CTLCOLOREDIT, which return early.
std::intptr_t GameBase::window_proc(device::Window window, std::uint32_t message, std::uintptr_t wparam,
                                    std::intptr_t lparam) {
    using namespace device;
    if (window != window_) return default_window_proc(window, message, wparam, lparam);
    ApplicationListener* listener = app_.listener_;
    switch (message) {
    case WM_ACTIVATE:
        // Coming back to the front re-lays out and clears both the inactive and the suspended
        // states.
        if (loword(wparam) != WA_INACTIVE) {
            app_.layout();
            inactive_ = 0;
            suspended_ = 0;
            if (listener) listener->on_activate();
        } else {
            inactive_ = 1;
            if (listener) listener->on_deactivate();
        }
        break;
    case WM_CLOSE: {
        // Closing the desktop's window arrives twice (the window's close, then the
        // application's quit): one close, one question, as on the platform.
        Msg queued;
        // Draining every queued WM_CLOSE makes the listener answer once; the window is destroyed
        // only when it agrees or there is no listener.
        while (peek_message(queued, true, window_, WM_CLOSE, WM_CLOSE)) {
        }
        if (!listener || listener->on_close()) destroy_window(window);
        return 0;
    }
    case WM_DESTROY:
        // The posted quit ends run().
        post_quit_message(0);
        break;
    case WM_PAINT:
        paint();
        break;
    case WM_SETTINGCHANGE:
        // A reset, a work-area change or an input-panel change may have moved or resized the
        // usable screen.
        if (wparam == SETTINGCHANGE_RESET || wparam == SPI_SETWORKAREA || wparam == SPI_SETSIPINFO)
            app_.resolution_changed();
        break;
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lparam);
        // Only data tagged 0 is taken; the byte count is halved into UTF-16 units, so an odd last
        // byte is dropped.
        if (!data || data->data != 0) break;
        std::u16string text(data->size / 2, u'\0');
        if (!text.empty()) std::memcpy(text.data(), data->bytes, text.size() * 2);
        if (text == u"%CommandLineEmpty%") text.clear();
        command_lines_.push_back(std::move(text));
        // The line is queued and handed over by a posted message, so the listener runs after this
        // message returns.
        post_message(window_, Application::kCommandLineMessage, 0, 0);
        return 1;
    }
    case Application::kCommandLineMessage:
        // One queued line per posted message, in arrival order.
        if (!command_lines_.empty()) {
            const std::u16string text = std::move(command_lines_.front());
            command_lines_.pop_front();
            if (listener) listener->on_command_line(text);
        }
        break;
    case WM_HELP:
        if (listener) listener->on_help();
        break;
    case WM_COMMAND:
        // Only change notices from this window's own edit control count.
        if (hiword(wparam) == EN_CHANGE && edit_control_ && static_cast<Window>(lparam) == edit_control_)
            on_edit_changed();
        break;
    case WM_CTLCOLOREDIT:
        // Answers with the focused Edit's colours; returning 1 skips the default procedure.
        if (focused_edit_ && edit_control_ && static_cast<Window>(lparam) == edit_control_ && wparam) {
            auto* colors = reinterpret_cast<EditColors*>(wparam);
            colors->text = rgb_of(focused_edit_->color());
            colors->background = rgb_of(focused_edit_->background());
            return 1;
        }
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_HOTKEY:
        handle_key(message, wparam, lparam);
        break;
    case WM_CHAR: {
        log() << u"WM_CHAR=" << static_cast<int>(wparam) << u"\n";
        // Characters below 32 are dropped; each UTF-16 unit is sent to the top form on its own.
        if (wparam >= 32 && app_.top_form()) {
            const char16_t c = static_cast<char16_t>(wparam);
            app_.top_form()->on_char(std::u16string_view(&c, 1));
        }
        break;
    }
    case WM_MOUSEWHEEL:
        if (Form* top = app_.top_form()) {
            // The signed high word counts 120 per notch, so partial notches give 0. Example: -240
            // gives -2.
            const int notches = static_cast<std::int16_t>(static_cast<std::uint16_t>(wparam >> 16)) / 120;
            if (VList* list = list_at(*top, Point{x_of(lparam), y_of(lparam)})) list->wheel(notches);
        }
        break;
    case WM_LBUTTONDOWN:
        // Clearing the last release position lets a capture change without a release count as
        // cancelled.
        last_up_x_ = last_up_y_ = kNoPointerPosition;
        set_capture(window_);
        suspended_ = 0;
        pointer_to_form(true, x_of(lparam), y_of(lparam), 1, 0);
        break;
    case WM_MOUSEMOVE:
        suspended_ = 0;
        pointer_to_form(false, x_of(lparam), y_of(lparam), 0, 0);
        break;
    case WM_LBUTTONUP:
        last_up_x_ = x_of(lparam);
        last_up_y_ = y_of(lparam);
        // The form gets the release on WM_CAPTURECHANGED, using the position stored here.
        release_capture();  // the release itself comes with the capture change
        break;
    case WM_CAPTURECHANGED: {
        // Both positions still unset means capture was lost without a button release, so the
        // release is sent cancelled.
        const bool lost = last_up_x_ == kNoPointerPosition && last_up_y_ == kNoPointerPosition;
        pointer_to_form(true, last_up_x_, last_up_y_, 0, lost ? 1 : 0);
        break;
    }
    case WM_TIMER:
        // Only windowed mode ticks here, and only while active and not suspended; direct mode is
        // ticked by run().
        if (wparam == Application::kFrameTimerId && !display_ && !inactive_ && !suspended_) {
            app_.tick(false);
        }
        break;
    default:
        break;
    }
    // Null slots are skipped; hooks see messages after the application has handled them.
    for (MessageHook* hook : hooks_)
        if (hook) hook->on_message(window, message, wparam, lparam);
    return default_window_proc(window, message, wparam, lparam);
}

void GameBase::handle_key(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    using namespace device;
    // Any key ends a suspension.
    suspended_ = 0;
    KeyEvent event;
    if (message == WM_HOTKEY) {
        // The menu bar's soft keys: never offered to the key filter.
        event.code = key_code_of_virtual_key(hiword(static_cast<std::uintptr_t>(lparam)));
        event.pressed = (lparam & MOD_KEYUP) == 0 ? 1 : 0;
        event.first = 1;
        log() << u"WM_HOTKEY = " << static_cast<int>(hiword(static_cast<std::uintptr_t>(lparam))) << u" "
              << key_name(event.code) << u"\n";
        app_.dispatch_key(event);
        return;
    }
    const std::uint32_t vk = static_cast<std::uint32_t>(wparam);
    event.code = key_code_of_virtual_key(vk);
    event.pressed = message == WM_KEYDOWN ? 1 : 0;
    // first is 1 on a fresh press and on every release, and 0 on auto-repeated presses.
    event.first = message == WM_KEYDOWN ? ((lparam & kKeyPreviousDown) == 0 ? 1 : 0) : 1;
    log() << (message == WM_KEYDOWN ? u"WM_KEYDOWN = " : u"WM_KEYUP = ") << static_cast<int>(vk) << u" "
          << key_name(event.code) << u" lParam=" << static_cast<long long>(lparam) << u" ticks=" << tick_count()
          << u"\n";
    // A listener that filters the key keeps it from the emergency-number check and from the form.
    if (app_.listener_ && app_.listener_->on_key_filter(event)) return;
    app_.dispatch_key(event);
}

void GameBase::pointer_to_form(bool button, std::int32_t x, std::int32_t y, std::uint8_t down,
                               std::uint8_t cancelled) {
    PointerEvent event;
    event.x = x;
    event.y = y;
    // The time of the message being handled, filled by the message loops; the tick count when that
    // is 0.
    event.time = last_msg_.time ? last_msg_.time : device::tick_count();
    if (recorder_) event.time = static_cast<std::uint32_t>(event.time * 0.16);
    event.down = down;
    event.cancelled = cancelled;
    // A button event replaces the whole record; a move updates only the position and keeps down
    // and cancelled from the last button event.
    if (button) last_pointer_ = event;
    else last_pointer_.x = x, last_pointer_.y = y;
    Form* top = app_.top_form();
    if (!top) return;
    if (button) top->on_pointer_button(event);
    else top->on_pointer_move(event);
}

void GameBase::paint() {
    const ScreenMetrics& area = work_area_;
    const Size size{area.width, area.height};
    // The back buffer follows the work area and is rebuilt only when its size changes.
    if (back_buffer_.size() != size) back_buffer_.recreate(size);
    app_.render(back_buffer_);
    device::paint_window(window_, back_buffer_.bitmap().row(0), size.width, size.height,
                         back_buffer_.bitmap().stride_pixels());
    // While recording, the painted frame is also added to the recording.
    if (recorder_) app_.record_frame(back_buffer_.bitmap());
}

// ---------------------------------------------------------------------------------
// Application

Application::Application(const std::u16string& name) {
    // 1. The one application.
    if (g_application) gluck(u"Singleton is already instantiated", u"Singleton::Singleton()");
    // The order matters: GameBase creates the window, and layout() below runs once window_ holds
    // it.
    g_application = this;
    // 2. The element types skins are built of.
    element_types_ = std::make_unique<ShellElementTypes>();
    // 3.
    background_ = Color{0, 0, 0, 255};
    dirty = true;
    name_ = name;
    dim_level_ = kFullBrightness;
    // 4.
    window_ = std::make_unique<GameBase>(*this, name);
    layout();
    default_font_ = FontDesc{};
    default_font_.size = 10;
    default_font_.face = u"Tahoma";
    // 5.
    log() << u"Application::Application() this=" << static_cast<long long>(reinterpret_cast<std::intptr_t>(this))
          << u"\n";
    // 6.
    emergency_numbers_ = read_emergency_numbers();
    inspector_ = std::make_unique<ShellInspector>(*this);
    // The inspector is registered with the device; the destructor unregisters it before destroying
    // it.
    device::set_screen_inspector(inspector_.get());
}

Application::~Application() {
    log() << u"Application::~Application()\n";
    // The inspector is unregistered first and the window goes before the element types.
    device::set_screen_inspector(nullptr);
    inspector_.reset();
    transition_.reset();
    window_.reset();
    element_types_.reset();
    g_application = nullptr;
}

Application* Application::instance() { return g_application; }

// A set clock_ replaces the device tick count, in milliseconds as tick() expects.
std::uint32_t Application::now() const { return clock_ ? clock_() : device::tick_count(); }

ScreenMetrics Application::measure() const {
    const device::ScreenState s = device::screen_state();
    ScreenMetrics m;
    m.width = s.width;
    m.height = s.height;
    m.usable_width = s.width;
    m.usable_height = s.height;
    // Orientation in quarter turns; the whole screen counts as usable until layout() trims it.
    m.orientation = s.orientation / 90;
    m.dpi = s.dpi;
    m.scale = static_cast<std::int32_t>(Properties::scale_for_dpi(s.dpi));
    return m;
}

// Direct drawing needs the direct mode, a surface, and no text entry under way.
bool Application::direct() const { return window_ && !window_->windowed_ && window_->display_ && !window_->focused_edit_; }

void Application::run() {
    GameBase& w = *window_;
    for (;;) {
        device::Msg& msg = w.last_msg_;
        // With nothing to draw directly the loop blocks on the queue; get_message returning false
        // ends the loop.
        if (w.inactive_ || w.suspended_ || !w.display_) {
            if (!device::get_message(msg)) return;
            device::dispatch_message(msg);
            continue;
        }
        // Direct mode polls: each idle pass ticks and then sleeps 10 ms.
        if (device::peek_message(msg, true)) {
            if (msg.message == device::WM_QUIT) return;
            device::dispatch_message(msg);
        } else {
            tick(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// Dispatches queued messages up to and including one frame-timer message for the main window, then
// ticks once.
void Application::pump_until_tick() {
    device::Msg& msg = window_->last_msg_;
    while (device::peek_message(msg, true)) {
        if (msg.message == device::WM_QUIT) {
            // The main loop must still see it.
            device::post_quit_message(static_cast<int>(msg.wparam));
            return;
        }
        device::dispatch_message(msg);
        if (msg.message == device::WM_TIMER && msg.wparam == kFrameTimerId && msg.window == window_->window_) break;
    }
    tick(false);
}

void Application::tick(bool from_loop) {
    GameBase& w = *window_;
    const std::uint32_t at = now();
    // Pump ticks in the same millisecond are skipped; loop ticks go on with the minimum step.
    if (at == w.last_tick_ && !from_loop) return;  // two ticks in one millisecond from the pump
    // The unsigned subtraction survives a tick-count wrap. Example: a 250 ms gap is clamped to 0.1
    // s, and 0 ms becomes 0.001 s.
    double dt = static_cast<double>(static_cast<std::uint32_t>(at - w.last_tick_)) * 0.001;
    dt = std::clamp(dt, 0.001, 0.1);
    w.last_tick_ = at;
    // A recording always steps 0.04 s per frame.
    if (w.recorder_) dt = 0.04;
    last_dt_ = dt;

    if (transition_) {
        // While a transition runs it replaces the top form's update and marks every frame dirty;
        // once finished it and the closing form are dropped.
        if (transition_->advance(dt)) {
            transition_.reset();
            closing_form_ = nullptr;
        }
        dirty = true;
    } else if (Form* top = top_form()) {
        place_form(*top);
        top->update(dt);
    }

    if (direct()) {
        // In direct mode the frame is drawn straight away, and only when the surface can show it.
        if (redraw_needed() && w.display_->is_valid()) render_direct();
    } else if (w.window_ && redraw_needed()) {
        // Windowed: the frame is drawn on the paint message.
        device::invalidate_window(w.window_);
    }
}

bool Application::redraw_needed() const {
    const Form* top = top_form();
    return dirty || redraw_pending_ || (top && top->needs_drawing());
}

bool Application::busy() const {
    // Minimised, inactive or suspended, the program draws nothing until it is back in
    // front: a change still to be drawn is no work under way (the phone's remote
    // control would wait for ever).
    if (window_ && (window_->inactive_ || window_->suspended_ ||
                    (window_->window_ && device::is_minimized(window_->window_))))
        return false;
    return redraw_needed() || transition_ != nullptr;
}

void Application::render_direct() {
    GameBase& w = *window_;
    const Size size{w.display_->width(), w.display_->height()};
    // The frame follows the surface size and is rebuilt only when it changes.
    if (frame_.size() != size) frame_.recreate(size);
    render(frame_);
    const DisplayBitmap out = w.display_->lock();
    const Bitmap& from = frame_.bitmap();
    const std::int32_t rows = std::min(out.height, from.height());
    const std::size_t bytes = sizeof(std::uint16_t) * static_cast<std::size_t>(std::min(out.width, from.width()));
    // Rows are copied with the surface's own stride, clipped to the smaller size.
    for (std::int32_t y = 0; y < rows; ++y) std::memcpy(out.pixels + static_cast<std::ptrdiff_t>(y) * out.stride, from.row(y), bytes);
    w.display_->present(0);
    if (w.recorder_) record_frame(from);
}

void Application::record_frame(const Bitmap& frame) {
    GameBase& w = *window_;
    if (!w.recorder_) return;
    // The window holds the capture from a stylus press until its release.
    const bool stylus_down = device::capture_window() == w.window_;
    w.recorder_->add_frame(frame, stylus_down, w.last_pointer_.x, w.last_pointer_.y);
    // Keeps the next frame drawn, so a recording gets a frame on every tick.
    dirty = true;  // every frame of a recording is drawn, in either mode
}

// The same picture as render() but without touching dirty, redraw_pending_ or the dim level, for
// the start picture of an opening transition.
void Application::draw_screen(RenderSurface& surface) {
    // Eight-bit channels cut to 5-6-5. Example: white 255 gives 31, 63, 31.
    const std::uint16_t background = pack_channels(background_.r >> 3, background_.g >> 2, background_.b >> 3);
    fill_all(surface, background);
    if (stack_.empty()) {
        if (snapshot_.size() == surface.size()) blit_copy(snapshot_, surface);
        return;
    }
    Form& top = *stack_.back().form;
    if (stack_.back().overlay) {
        if (snapshot_.size() == surface.size()) blit_copy(snapshot_, surface);
        // The dim level is rounded to the nearest sixteenth before darkening.
        darken(surface.bitmap(), (dim_level_ + 8) / 16);
    }
    top.draw(surface, Point{0, 0});
}

void Application::render(RenderSurface& surface) {
    // 1. Whether this frame itself changed something: then the next one is drawn too.
    const Form* shown_top = top_form();
    // A frame that is itself dirty or still drawing asks for one more, so redraw_needed() stays
    // true for the next tick.
    redraw_pending_ = dirty || (shown_top && shown_top->needs_drawing());
    dirty = false;
    const std::uint16_t background = pack_channels(background_.r >> 3, background_.g >> 2, background_.b >> 3);
    bool overlay_on_top = false;
    if (transition_) {
        // 2.
        fill_all(surface, background);
        transition_->draw(surface);
    } else if (!stack_.empty()) {
        // 3.
        Form& top = *stack_.back().form;
        place_form(top);
        if (stack_.back().overlay) {
            overlay_on_top = true;
            fill_all(surface, background);
            if (snapshot_.size() == surface.size()) blit_copy(snapshot_, surface);
            // An overlay darkens the snapshot of the form beneath it, not itself; the level steps
            // down by 16 per frame to kOverlayDim.
            darken(surface.bitmap(), (dim_level_ + 8) / 16);
            dim_level_ = std::max(kOverlayDim, dim_level_ - 16);
            if (dim_level_ != kOverlayDim) dirty = true;
        } else {
            fill_all(surface, background);
        }
        top.draw(surface, Point{0, 0});
    } else {
        // 4.
        fill_all(surface, background);
        if (snapshot_.size() == surface.size()) blit_copy(snapshot_, surface);
    }
    // 5.
    if (!overlay_on_top) {
        // Without an overlay the whole picture fades back up by 16 per frame, keeping frames
        // coming until full brightness.
        darken(surface.bitmap(), (dim_level_ + 8) / 16);
        dim_level_ = std::min(kFullBrightness, dim_level_ + 16);
        if (dim_level_ != kFullBrightness) dirty = true;
    }
}

void Application::place_form(Form& form) {
    const ScreenMetrics& area = window_->work_area_;
    // Every form fills the work area from its origin.
    form.place(Point{0, 0}, Size{area.width, area.height});
}

void Application::snapshot_form(Form& form) {
    const ScreenMetrics& area = window_->work_area_;
    // Rebuilt on every call, and drawn with draw_body.
    snapshot_.recreate(Size{area.width, area.height});
    fill_all(snapshot_, pack_channels(background_.r >> 3, background_.g >> 2, background_.b >> 3));
    place_form(form);
    form.draw_body(snapshot_, Point{0, 0});
}

void Application::start_transition(Form& form, bool backwards) {
    const ScreenMetrics& area = window_->work_area_;
    RenderSurface from(Size{area.width, area.height});
    // A closing transition starts from the snapshot close_form just made; an opening one starts
    // from what the screen shows now.
    if (backwards) {
        // Closing: what is left is the new top's picture (kept in the snapshot).
        blit_copy(snapshot_, from);
    } else {
        draw_screen(from);
    }
    transition_ = ScreenTransition::create(form.transition(), form.transition_time(), form, from, backwards);
}

void Application::show_form(Form* form, bool overlay, bool animated) {
    if (!form) return;
    dirty = true;
    place_form(*form);
    // The first form is shown at once, with nothing to come in over.
    if (stack_.empty()) form->set_visible(true);
    Form* old_top = top_form();
    if (overlay) {
        transition_.reset();
        closing_form_ = nullptr;
        // The snapshot is taken only of a normal form, so an overlay over an overlay keeps the
        // picture of the normal form beneath both.
        if (old_top && !stack_.back().overlay) snapshot_form(*old_top);
        if (old_top) old_top->set_visible(false);
        form->set_visible(true);
    } else {
        // A form shown again while its closing transition runs turns that transition back instead
        // of starting a new one.
        if (transition_ && transition_->backwards() && transition_->form() == form && animated) {
            transition_->reverse();
            closing_form_ = nullptr;
        } else {
            transition_.reset();
            closing_form_ = nullptr;
            // An opening transition needs an animated call, a transition named by the form and a
            // form to come in over.
            if (animated && !form->transition().empty() && old_top) start_transition(*form, false);
        }
        if (old_top && old_top != form) old_top->set_visible(false);
        form->set_visible(true);
    }
    stack_.push_back(Entry{form, static_cast<std::uint8_t>(overlay ? 1 : 0)});
    if (listener_) listener_->on_form_shown(form);
}

bool Application::close_form(Form* form, bool animated) {
    // Returns false, changing nothing, for a form not on the stack; the listener hears of the
    // close before the stack changes.
    const auto found = std::find_if(stack_.begin(), stack_.end(), [form](const Entry& e) { return e.form == form; });
    if (found == stack_.end()) return false;
    dirty = true;
    if (listener_) listener_->on_form_closed(form, true);
    // A form below the top leaves without animation and without changing the top.
    if (found + 1 != stack_.end()) {
        // A deeper form goes without animation.
        form->set_visible(false);
        stack_.erase(found);
        return true;
    }
    const bool was_overlay = found->overlay != 0;
    stack_.pop_back();
    // With the last form gone, any transition is dropped.
    if (stack_.empty()) {
        transition_.reset();
        closing_form_ = nullptr;
        return true;
    }
    Form& new_top = *stack_.back().form;
    // A form closed while still opening turns its own transition back and stays the closing form
    // until it ends.
    if (transition_ && !transition_->backwards() && transition_->form() == form && animated) {
        // Still opening: it goes back the way it came.
        form->set_visible(false);
        new_top.set_visible(true);
        transition_->reverse();
        closing_form_ = form;
    } else {
        transition_.reset();
        closing_form_ = nullptr;
        if (was_overlay) {
            form->set_visible(false);
            new_top.set_visible(true);
            // The snapshot is kept while the new top is itself an overlay, whose darkened
            // background it is.
            if (!stack_.back().overlay) snapshot_.release();
        } else {
            // The topmost normal form is what the closing form uncovers.
            Form* beneath = &new_top;
            for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
                if (!it->overlay) {
                    beneath = it->form;
                    break;
                }
            // The snapshot of the uncovered normal form is taken before the backwards transition
            // starts from it.
            const bool animate = animated && !form->transition().empty();
            snapshot_form(*beneath);
            new_top.set_visible(true);
            if (animate) {
                start_transition(*form, true);
                closing_form_ = form;
            }
            form->set_visible(false);
            // The snapshot is released unless an overlay top or the running transition still draws
            // from it.
            if (!stack_.back().overlay && !transition_) snapshot_.release();
        }
    }
    place_form(new_top);
    return true;
}

void Application::dispatch_key(const KeyEvent& event) {
    // Only presses change the typed digits; releases pass straight to the form.
    if (event.pressed) {
        if (event.code == KEY_CALL_MAKE) {
            log() << u"try call " << typed_digits_ << u"\n";
            for (const std::u16string& number : emergency_numbers_) {
                // Example: typed "0112" ends with "112", so that number is called and the key
                // never reaches the form.
                if (typed_digits_.size() >= number.size() &&
                    typed_digits_.compare(typed_digits_.size() - number.size(), number.size(), number) == 0) {
                    typed_digits_.clear();
                    log() << u"emergency call " << number << u"\n";
                    suspend();
                    place_call(number);
                    return;
                }
            }
        } else if (is_digit_key(event.code)) {
            // Digits build up the typed number; any other real key clears it, and an unmatched
            // call key leaves it as it is.
            typed_digits_ += key_name(event.code);
        } else if (event.code != KEY_NONE) {
            typed_digits_.clear();
        }
    }
    if (Form* top = top_form()) top->on_key(event);
}

void Application::resolution_changed() {
    const ScreenMetrics m = measure();
    // The listener hears only of a real screen change; the layout is redone either way.
    if (!m.same_screen(window_->metrics_)) {
        window_->metrics_ = m;
        log() << u"Application::ResolutionChanged 2\n";
        if (listener_) listener_->on_resolution_changed();
    }
    layout();
}

void Application::layout() {
    // During the window's own creation the window object is not ours yet; the
    // constructor lays out once it is.
    if (!window_ || !window_->window_) return;
    GameBase& w = *window_;
    const ScreenMetrics screen = measure();
    ScreenMetrics area = screen;
    const auto full_screen = shell_export<device::SHFullScreenFn>("SHFullScreen");
    // In direct mode the work area is the surface, the window covers the whole screen and the menu
    // bar is moved just below its bottom edge.
    if (direct()) {
        area.width = area.usable_width = w.display_->width();
        area.height = area.usable_height = w.display_->height();
        area.orientation = w.display_->orientation() / 90;
        device::move_window(w.window_, device::Rect{0, 0, screen.width, screen.height});
        if (full_screen) full_screen(w.window_, device::SHFS_HIDETASKBAR | device::SHFS_HIDESIPBUTTON);
        if (w.menu_bar_)
            device::move_window(w.menu_bar_, device::Rect{0, screen.height, screen.width,
                                                          screen.height + w.menu_bar_height_});
    } else {
        // The menu bar's height also stands for the task bar's. Example: 320 high with both shown
        // and a 26-high bar leaves a work area 268 high from y 26.
        const std::int32_t top = w.show_task_bar_ ? w.menu_bar_height_ : 0;
        std::int32_t bottom = w.menu_bar_shown_ ? w.menu_bar_height_ : 0;
        device::SipInfo sip;
        const auto sip_info = shell_export<device::SHSipInfoFn>("SHSipInfo");
        if (!static_capability_is_smartphone() && sip_info &&
            sip_info(static_cast<std::uint32_t>(device::SPI_GETSIPINFO), 0, &sip, 0) && (sip.flags & device::SIPF_ON))
            bottom = screen.height - sip.visible_desktop.bottom;
        area.y = top;
        area.height = area.usable_height = std::max(0, screen.height - top - bottom);
        device::move_window(w.window_, device::Rect{0, top, screen.width, top + area.height});
        if (full_screen)
            full_screen(w.window_, device::SHFS_SHOWSIPBUTTON |
                                       (w.show_task_bar_ ? device::SHFS_SHOWTASKBAR : device::SHFS_HIDETASKBAR));
        if (w.menu_bar_)
            device::move_window(w.menu_bar_, device::Rect{0, screen.height - w.menu_bar_height_, screen.width,
                                                          screen.height});
    }
    // Only a size change forces a redraw.
    if (area.width != w.work_area_.width || area.height != w.work_area_.height) dirty = true;
    w.work_area_ = area;
}

ScreenMetrics Application::work_area() const { return window_->work_area_; }

void Application::set_windowed(bool show_task_bar) {
    GameBase& w = *window_;
    w.windowed_ = 1;
    w.show_task_bar_ = show_task_bar ? 1 : 0;
    // During text entry only the mode is recorded; the surface is already gone and the timer
    // running.
    if (w.focused_edit_) return;
    dirty = true;
    w.display_.reset();
    if (w.window_) {
        device::set_timer(w.window_, kFrameTimerId, kFrameTimerMs);
        w.timer_running_ = true;
    }
    layout();
}

void Application::set_direct(std::int32_t orientation) {
    GameBase& w = *window_;
    // Already direct at this orientation with a surface: nothing to do.
    if (!w.windowed_ && w.display_ && w.surface_orientation_ == orientation) return;
    w.windowed_ = 0;
    w.surface_orientation_ = orientation;
    w.display_.reset();
    // During text entry only the orientation is kept; ending the entry calls back here to build
    // the surface.
    if (!w.focused_edit_) {
        dirty = true;
        const ScreenMetrics screen = measure();
        w.display_ = Display::create(w.window_, screen.width, screen.height, orientation);
        if (w.display_) {
            w.surface_width_ = w.display_->width();
            w.surface_height_ = w.display_->height();
            // Before the first form, the snapshot holds the current screen so the first form can
            // come in over it.
            if (stack_.empty()) {
                // The first form may come in over what the screen showed before.
                const device::Frame shown = device::screen_shot();
                snapshot_.recreate(Size{w.surface_width_, w.surface_height_});
                fill_all(snapshot_, 0);
                // Rows are copied using the shot's width as its stride, over a zeroed snapshot so
                // uncovered parts stay black.
                for (std::int32_t y = 0; y < std::min(shown.height, w.surface_height_); ++y)
                    std::memcpy(snapshot_.bitmap().row(y), shown.pixels.data() + static_cast<std::size_t>(y) * shown.width,
                                sizeof(std::uint16_t) * static_cast<std::size_t>(std::min(shown.width, w.surface_width_)));
            }
        } else {
            log() << u"Application::set_direct no display surface\n";
        }
    }
    // Without a surface the frame timer keeps painting through the window.
    if (w.display_ && w.window_) {
        device::kill_timer(w.window_, kFrameTimerId);
        w.timer_running_ = false;
    }
    layout();
}

void GameBase::on_edit_changed() {
    if (!focused_edit_ || !edit_control_) return;
    std::u16string text = control_text(edit_control_);
    if (focused_edit_->capitalize()) {
        std::uint32_t lo = 0, hi = 0;
        device::send_message(edit_control_, device::EM_GETSEL, reinterpret_cast<std::uintptr_t>(&lo),
                             reinterpret_cast<std::intptr_t>(&hi));
        // Capitalising only applies with the caret at the very end and nothing selected.
        if (lo == hi && hi == text.size() && capitalize_last(text)) {
            set_control_text(edit_control_, text);
            caret_to_end(edit_control_, text.size());
        }
    }
    // The Edit receives the text with every \r dropped.
    focused_edit_->set_text(from_control(text));
}

void Application::set_edit_focus(Edit* edit, bool create) {
    if (!window_) return;
    GameBase& w = *window_;
    Edit* const previous = w.focused_edit_;
    // Starting text entry: windowed drawing, the frame timer, a new layout and the remembered
    // input panel come before the native control.
    if (!previous && edit) {
        // Windowed rendering: a display surface would cover the control.
        dirty = true;
        w.display_.reset();
        if (w.window_) {
            device::set_timer(w.window_, kFrameTimerId, kFrameTimerMs);
            w.timer_running_ = true;
        }
        w.focused_edit_ = edit;
        layout();
        if (w.sip_was_up_)
            if (const auto sip = shell_export<device::SHSipPreferenceFn>("SHSipPreference")) sip(w.window_, device::SIP_UP);
        if (create && w.window_) {
            device::WindowDesc desc;
            desc.class_name = "Edit";
            desc.style = edit->multi_line() ? (device::WS_CHILD | device::WS_VISIBLE | device::ES_MULTILINE |
                                               device::ES_AUTOVSCROLL)
                                            : (device::WS_CHILD | device::WS_VISIBLE | device::ES_AUTOHSCROLL);
            const Rect r = edit->rect();
            desc.rect = device::Rect{r.x, r.y, r.x + r.width, r.y + r.height};
            desc.parent = w.window_;
            desc.id = kEditControlId;
            w.edit_control_ = device::create_window(desc);
            if (w.edit_control_) {
                // A hidden SIPPREF child is made next to the control and focus moves to the
                // control.
                if (const auto hook = shell_export<device::EditControlHookFn>("#9")) hook(w.edit_control_);
                device::WindowDesc pref;
                pref.class_name = "SIPPREF";
                pref.style = device::WS_CHILD;
                pref.parent = w.window_;
                pref.proc = [](device::Window win, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
                    return device::default_window_proc(win, m, wp, lp);
                };
                w.sip_pref_ = device::create_window(pref);
                device::set_focus(w.edit_control_);
            } else {
                log() << u"Application::set_edit_focus no edit control\n";
            }
        }
    }
    if (edit) {
        w.focused_edit_ = edit;
        // Without a native control only the focused Edit is recorded.
        if (!w.edit_control_) return;
        const Rect r = edit->rect();
        const device::Rect want{r.x, r.y, r.x + r.width, r.y + r.height};
        const device::Rect parent = device::window_rect(w.window_);
        device::Rect now = device::window_rect(w.edit_control_);
        // The control's screen rectangle is made relative to the parent window to compare it with
        // the Edit's rectangle.
        now = device::Rect{now.left - parent.left, now.top - parent.top, now.right - parent.left, now.bottom - parent.top};
        if (now != want) device::move_window(w.edit_control_, want);
        const std::u16string value = edit->get_text();
        // The control is rewritten only when the texts differ apart from \r, which keeps its caret
        // and undo when nothing changed.
        if (from_control(control_text(w.edit_control_)) != value) set_control_text(w.edit_control_, to_control(value));
        // Caret, password character and repaint change only when focus moves to a different Edit.
        if (edit != previous) {
            const std::size_t length = static_cast<std::size_t>(device::send_message(w.edit_control_, device::WM_GETTEXTLENGTH, 0, 0));
            caret_to_end(w.edit_control_, length);
            device::send_message(w.edit_control_, device::EM_SETPASSWORDCHAR, edit->password() ? u'*' : 0, 0);
            device::invalidate_window(w.edit_control_);
        }
        return;
    }
    // Nothing to end when no text entry was under way.
    if (!previous) return;
    // Ending text entry.
    w.focused_edit_ = nullptr;
    if (w.edit_control_) device::destroy_window(w.edit_control_);
    if (w.sip_pref_) device::destroy_window(w.sip_pref_);
    w.edit_control_ = w.sip_pref_ = 0;
    if (!w.windowed_) {
        w.display_.reset();
        const std::int32_t orientation = w.surface_orientation_;
        // Rebuilds the direct surface that starting text entry dropped, at the same orientation.
        w.windowed_ = 1;  // set_direct then builds the surface again
        set_direct(orientation);
    }
    layout();
    device::SipInfo info;
    const auto sip_info = shell_export<device::SHSipInfoFn>("SHSipInfo");
    const bool up = sip_info && sip_info(static_cast<std::uint32_t>(device::SPI_GETSIPINFO), 0, &info, 0) &&
                    (info.flags & device::SIPF_ON);
    // The input panel's state at the end of entry is remembered for next time, then the panel is
    // hidden.
    w.sip_was_up_ = up;
    reg_write_dword(kOrvanoKey, u"SIPPreference", up ? 1 : 0);
    if (const auto sip = shell_export<device::SHSipPreferenceFn>("SHSipPreference")) sip(w.window_, device::SIP_DOWN);
    dirty = true;
}

void Application::set_game_input(bool on) { window_->game_input_ = on ? 1 : 0; }

void Application::suspend() { window_->suspended_ = 1; }

bool Application::is_running() const { return !window_->inactive_ && !window_->suspended_; }

void Application::minimize() { device::show_window(window_->window_, device::SW_MINIMIZE); }

void Application::activate_window() {
    const device::Window w = window_->window_;
    // A disabled window is left as it is.
    if (device::is_window_enabled(w)) {
        device::show_window(w, device::SW_RESTORE);
        device::set_foreground_window(w);
    }
}

void Application::quit() { device::post_quit_message(0); }

void Application::set_message_hook(MessageHook* hook) {
    // Hooks take the first free slot of a fixed set; with none free the hook is only logged and
    // not added.
    for (MessageHook*& slot : window_->hooks_)
        if (!slot) {
            slot = hook;
            return;
        }
    log() << u"Application::set_message_hook no free slot\n";
}

void Application::remove_message_hook(MessageHook* hook) {
    // Every slot holding the hook is cleared.
    for (MessageHook*& slot : window_->hooks_)
        if (slot == hook) slot = nullptr;
}

}  // namespace threadly
