/*
 * Runs one message loop over a process-wide core that holds the window records, the queue, the
 * timers and the capture, focus and activation state. Other threads only enqueue posted messages,
 * raw input items or internal closures under the core lock, then wake the UI thread. get_message
 * and peek_message take them through next_message, which runs internal work, resolves input to its
 * target window at the moment it is taken, applies per-window input transforms, and only then
 * makes up WM_QUIT, WM_PAINT and WM_TIMER. The first visible top-level window becomes main, gets
 * the activation and starts the instance and remote servers, which stop when it is destroyed. A
 * send_message from another thread becomes an urgent closure that the caller blocks on until it
 * runs or is abandoned.
 */
#include "device/screen/window_system.h"

#include "device/screen/internal.h"
#include "device/utf.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace device {
namespace detail {
namespace {

// Published by the constructor only after screen_start has run, and cleared under g_core_lock
// before the destructor drains the queue, so a poster that comes later finds null and fails
// instead of enqueueing into a dying core.
Core* g_core = nullptr;
std::mutex g_core_lock;  // other threads reach the core only through post/send

// Shared through a shared_ptr between the blocked sender and the queued closure, so it lives until
// both have finished; done and result are read and written only under lock.
struct SentCall {
    std::mutex lock;
    std::condition_variable done_signal;
    bool done = false;
    std::intptr_t result = 0;
};

// Brings a queued input item to the window that receives it now: the capture, the
// focus or the window under the stylus is decided when the message is taken, since
// the handling of the message before may have changed them.
bool resolve(Core& c, QueueItem& item, Msg& out) {
    out = item.msg;
    // A false return drops the item, and next_message then rescans from the front.
    switch (item.kind) {
    case QueueItem::Kind::Posted:
        // A message with window 0 is a thread message and always passes; one addressed to a window
        // destroyed since it was posted is dropped.
        return out.window == 0 || find(c, out.window) != nullptr;
    case QueueItem::Kind::Pointer: {
        if (item.action == PointerAction::Down) {
            // A press that the screen's own elements take (screen_pointer returns true) never
            // reaches a window; any other press starts a window stroke.
            if (screen_pointer(c, item.action, item.x, item.y)) return false;
            c.pointer_down = true;
        } else if (c.press != PressTarget::None && c.press != PressTarget::Window) {
            // While the press belongs to the screen rather than a window, the rest of that stroke
            // goes to the screen and is kept from the windows.
            screen_pointer(c, item.action, item.x, item.y);
            return false;
        }
        if (item.action == PointerAction::Up) {
            c.press = PressTarget::None;
            // An up with no window stroke under way and no capture is dropped.
            if (!c.pointer_down && !c.capture) return false;
            c.pointer_down = false;
        }
        // Hover moves with no stroke and no capture are dropped.
        if (item.action == PointerAction::Move && !c.pointer_down && !c.capture) return false;
        Window target = c.capture;
        if (!target) {
            // The topmost visible child under the point, else the shown window.
            for (auto& [id, w] : c.windows)
                if (w->visible && w->parent && w->parent == c.main && screen_rect_of(c, id).contains(item.x, item.y))
                    target = id;
            if (!target) target = c.main;
        }
        if (!target || !find(c, target)) return false;
        // Marks the stroke as the window's, so its moves and up skip the screen branch above.
        if (item.action == PointerAction::Down) c.press = PressTarget::Window;
        const Rect r = screen_rect_of(c, target);
        out.window = target;
        out.message = item.action == PointerAction::Down ? WM_LBUTTONDOWN
                      : item.action == PointerAction::Up ? WM_LBUTTONUP
                                                         : WM_MOUSEMOVE;
        out.wparam = item.action == PointerAction::Up ? 0 : 1;  // MK_LBUTTON
        // Coordinates become relative to the target: a stylus at (100,50) over a child whose
        // screen rect starts at (20,30) gives (80,20).
        out.lparam = make_lparam(item.x - r.left, item.y - r.top);
        return true;
    }
    case QueueItem::Kind::Key: {
        // While the soft keys are taken, F1 and F2 become WM_HOTKEY to the menu owner, with wparam
        // 0 or 1 and the key code shifted into lparam's upper bits. Repeats are dropped, and these
        // keys never update keys_down.
        if ((item.vk == VK_F1 || item.vk == VK_F2) && c.soft_keys_taken && find(c, c.menu_owner)) {
            if (item.repeat) return false;
            out.window = c.menu_owner;
            out.message = WM_HOTKEY;
            out.wparam = item.vk == VK_F1 ? 0 : 1;
            out.lparam = std::intptr_t(item.vk) << 16 | (item.down ? 0 : MOD_KEYUP);
            return true;
        }
        // Only keys that get this far are recorded; input_key already limits codes to 1..0xFE.
        c.keys_down[item.vk & 0xFF] = item.down;
        // Target order is the live focus window, then the active window, then main.
        Window target = c.focus && find(c, c.focus) ? c.focus : (c.active ? c.active : c.main);
        if (!target || !find(c, target)) return false;
        out.window = target;
        out.message = item.down ? WM_KEYDOWN : WM_KEYUP;
        out.wparam = item.vk;
        out.lparam = 1;
        // lparam holds a repeat count of 1, with the previous-state bit on repeats and both flag
        // bits on a release.
        if (item.down && item.repeat) out.lparam |= kKeyPreviousDown;
        if (!item.down) out.lparam |= kKeyPreviousDown | kKeyTransitionUp;
        return true;
    }
    case QueueItem::Kind::Char: {
        Window target = c.focus && find(c, c.focus) ? c.focus : (c.active ? c.active : c.main);
        if (!target || !find(c, target)) return false;
        out.window = target;
        out.message = WM_CHAR;
        out.wparam = item.unit;
        out.lparam = 1;
        return true;
    }
    case QueueItem::Kind::Internal:
        // Internal items are run by next_message and never arrive here.
        return false;
    }
    return false;
}

void apply_transform(Core& c, Msg& m) {
    // Only pointer messages in the WM_MOUSEMOVE..WM_LBUTTONUP range and key down/up are
    // transformed; WM_CHAR is passed through untouched.
    const bool input = (m.message >= WM_MOUSEMOVE && m.message <= WM_LBUTTONUP) || m.message == WM_KEYDOWN ||
                       m.message == WM_KEYUP;
    if (!input) return;
    if (WindowRec* w = find(c, m.window); w && w->transform) w->transform(m);
}

// Wrap-safe comparison through the signed difference: with now 5 and when 0xFFFFFFF0, now - when
// is 21, so the timer counts as due.
bool due(std::uint32_t now, std::uint32_t when) { return std::int32_t(now - when) >= 0; }

// Which messages a get or peek takes: all, or those of one window and/or one range.
struct Filter {
    Window window = 0;
    std::uint32_t first = 0, last = 0;
    // A filter is active when any field is nonzero; with both range bounds at 0, every message
    // number matches.
    bool active() const { return window || first || last; }
    bool matches(Window w, std::uint32_t message) const {
        if (window && w != window) return false;
        return !(first || last) || (message >= first && message <= last);
    }
};

// One message for get/peek: queued ones first, then the quit, paints and timers.
// Returns 1 for a message, 0 for none, -1 for WM_QUIT. A filtered call leaves input
// and the remote control's work to the unfiltered loop, but still runs messages sent
// from other threads, as those wait for an answer.
int next_message(Core& c, Msg& out, bool remove, const Filter& filter = {}) {
    // Host events are pumped outside the lock, so the input they queue is already there when the
    // scan starts.
    screen_pump_host_events(c);
    std::unique_lock guard(c.lock);
    for (std::size_t i = 0; i < c.queue.size();) {
        QueueItem& item = c.queue[i];
        if (item.kind == QueueItem::Kind::Internal) {
            // Filtered calls run only urgent items (those sent from other threads) and step over
            // the rest.
            if (filter.active() && !item.urgent) {
                ++i;
                continue;
            }
            auto run = std::move(item.run);
            // The item is erased before it runs, and the lock is dropped while it runs, so a
            // closure that posts or pumps messages never finds itself in the queue.
            c.queue.erase(c.queue.begin() + std::ptrdiff_t(i));
            guard.unlock();
            if (run) run();
            guard.lock();
            i = 0;  // what ran may have changed the queue anywhere
            continue;
        }
        if (item.kind != QueueItem::Kind::Posted) {
            // Input waits for an unfiltered call. In such a call i is always 0 here, because every
            // earlier item either ran or was returned, so pop_front removes this very item.
            if (filter.active()) {
                ++i;
                continue;
            }
            // Input is resolved once, off the queue: the capture, focus or window under
            // the stylus decide now, after the messages before it were handled.
            QueueItem taken = std::move(item);
            c.queue.pop_front();
            guard.unlock();
            Msg m;
            // Resolving runs without the lock, since it calls into the screen and reads the window
            // records.
            const bool delivered = resolve(c, taken, m);
            guard.lock();
            if (!delivered) {
                i = 0;
                continue;
            }
            if (!remove) {
                // A peek that does not remove puts back the resolved result as a plain message.
                // The next take then returns the same target without resolving again or repeating
                // the screen and press side effects. The stored copy is untransformed, so each
                // take applies the transform only once.
                QueueItem resolved;
                resolved.msg = m;
                c.queue.push_front(std::move(resolved));
            }
            guard.unlock();
            apply_transform(c, m);
            out = m;
            return 1;
        }
        if (!filter.matches(item.msg.window, item.msg.message)) {
            ++i;
            continue;
        }
        Msg m = item.msg;
        // A message for a window destroyed since it was posted is removed even by a peek and
        // skipped.
        if (remove || (m.window && !find(c, m.window))) c.queue.erase(c.queue.begin() + std::ptrdiff_t(i));
        if (m.window && !find(c, m.window)) {
            i = 0;
            continue;
        }
        guard.unlock();
        apply_transform(c, m);
        out = m;
        return 1;
    }
    // WM_QUIT comes only after no queued message matches, but it ignores the filter. A peek that
    // does not remove leaves the flag set.
    if (c.quit) {
        out = Msg{0, WM_QUIT, std::uintptr_t(c.quit_code), 0, tick_count()};
        if (remove) c.quit = false;
        return -1;
    }
    guard.unlock();
    for (auto& [id, w] : c.windows) {
        // Only invalid visible top-level windows get WM_PAINT; children are drawn when the screen
        // is composed. Taking the message clears invalid before the procedure paints.
        if (w->invalid && w->visible && !w->parent && filter.matches(id, WM_PAINT)) {
            if (remove) w->invalid = false;
            out = Msg{id, WM_PAINT, 0, 0, tick_count()};
            return 1;
        }
    }
    const std::uint32_t now = tick_count();
    for (TimerRec& t : c.timers) {
        if (due(now, t.due) && filter.matches(t.window, WM_TIMER)) {
            // The next due time counts from now, not from the old due time, so missed periods
            // collapse into one message: with period 100 and due 1000, a take at 1250 schedules
            // 1350.
            if (remove) t.due = now + t.period;
            out = Msg{t.window, WM_TIMER, t.id, 0, now};
            return 1;
        }
    }
    // With nothing to deliver, the pending frame is composed and shown and the remote control gets
    // its idle turn.
    screen_compose_and_show(c);
    remote_idle(c);
    return 0;
}

int wait_budget_ms(Core& c) {
    // With a host window the wait stays short so host events are pumped often. The budget is cut
    // to the soonest timer, or 0 if one is overdue: a timer due in 40 ms gives 10 with a host
    // window and 40 without.
    int budget = c.host_window ? 10 : 250;
    const std::uint32_t now = tick_count();
    for (const TimerRec& t : c.timers) budget = std::min(budget, std::max(0, int(std::int32_t(t.due - now))));
    return budget;
}

}  // namespace

// Read without g_core_lock; callers check on_ui_thread, and the core is only created and torn down
// on that thread.
Core* core() { return g_core; }
bool on_ui_thread(const Core& c) { return std::this_thread::get_id() == c.ui_thread; }

WindowRec* find(Core& c, Window w) {
    auto it = c.windows.find(w);
    return it == c.windows.end() ? nullptr : it->second.get();
}

// Adds each ancestor's offset in turn: a child at (10,10,50,30) under a top-level at (0,20,...)
// ends up at (10,30,50,50). An unknown window gives an empty rect.
Rect screen_rect_of(Core& c, Window w) {
    WindowRec* rec = find(c, w);
    if (!rec) return {};
    Rect r = rec->rect;
    if (rec->parent) {
        const Rect p = screen_rect_of(c, rec->parent);
        r.left += p.left, r.right += p.left, r.top += p.top, r.bottom += p.top;
    }
    return r;
}

// An internal control, as created for "Edit", takes precedence over a procedure; without either,
// the default procedure answers.
std::intptr_t call_proc(Core& c, Window w, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    WindowRec* rec = find(c, w);
    if (!rec) return 0;
    // Copies: the procedure may destroy its own window.
    std::shared_ptr<Control> control = rec->control;
    if (control) return control->proc(w, message, wparam, lparam);
    // The function is copied because the procedure may destroy its window and free rec while it
    // runs.
    WindowProc proc = rec->proc;
    if (proc) return proc(w, message, wparam, lparam);
    return default_window_proc(w, message, wparam, lparam);
}

void enqueue(Core& c, QueueItem item) {
    {
        std::lock_guard guard(c.lock);
        c.queue.push_back(std::move(item));
    }
    // Notifies after the lock is released, so the woken UI thread can take the lock at once.
    c.wake.notify_all();
}

void send_to_top_levels(Core& c, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    // Ids are collected first, because procedures may create or destroy windows and that would
    // disturb the iteration.
    std::vector<Window> tops;
    for (auto& [id, w] : c.windows)
        if (!w->parent) tops.push_back(id);
    for (Window w : tops) call_proc(c, w, message, wparam, lparam);
}

void set_active(Core& c, bool active) {
    // Only main can ever be active. Deactivation releases the capture before WM_ACTIVATE, and each
    // side receives the other window in lparam.
    const Window now = active ? c.main : 0;
    if (now == c.active) return;
    const Window before = c.active;
    if (!active) release_capture();
    c.active = now;
    if (before) call_proc(c, before, WM_ACTIVATE, WA_INACTIVE, std::intptr_t(now));
    if (now) call_proc(c, now, WM_ACTIVATE, WA_ACTIVE, std::intptr_t(before));
}

}  // namespace detail

using namespace detail;

WindowSystem::WindowSystem() {
    std::lock_guard guard(g_core_lock);
    // A second instance leaves owner_ false and never touches the existing core.
    if (g_core) {
        std::fprintf(stderr, "window system: one exists already in this process\n");
        return;
    }
    auto c = std::make_unique<Core>();
    c->ui_thread = std::this_thread::get_id();
    screen_start(*c);
    g_core = c.release();
    owner_ = true;
}

WindowSystem::~WindowSystem() {
    Core* c = g_core;
    // Only the owner on the UI thread tears down; in any other case the core stays alive.
    if (!owner_ || !c || !on_ui_thread(*c)) return;
    // Windows first (they may still post or send), then the servers and the screen.
    std::vector<Window> tops;
    for (auto& [id, w] : c->windows)
        if (!w->parent) tops.push_back(id);
    for (Window w : tops) destroy_window(w);
    stop_remote_server(c->remote);
    stop_instance_server(c->instance);
    {
        std::lock_guard guard(g_core_lock);
        // Clearing g_core under its lock means no poster can still be enqueueing, since they all
        // hold that lock for the whole enqueue.
        g_core = nullptr;
    }
    std::deque<QueueItem> left;
    {
        std::lock_guard guard(c->lock);
        left.swap(c->queue);
    }
    // Abandoning what never ran ends the wait of every blocked send_message; the callbacks run
    // outside the core lock.
    for (QueueItem& item : left)
        if (item.abandon) item.abandon();
    screen_stop(*c);
    delete c;
}

std::uint32_t tick_count() {
    using namespace std::chrono;
    // Truncated to 32 bits, so the value wraps; due() and wait_budget_ms compare through signed
    // differences to cope with that.
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Window create_window(const WindowDesc& desc) {
    Core* c = core();
    if (!c || !on_ui_thread(*c)) return 0;
    if (desc.parent && !find(*c, desc.parent)) return 0;
    auto rec = std::make_unique<WindowRec>();
    // Ids come from an increasing counter, so a destroyed window's id is not handed out again
    // while the counter has not wrapped.
    const Window id = c->next_id++;
    rec->id = id;
    rec->class_name = desc.class_name;
    rec->title = desc.title;
    rec->style = desc.style;
    rec->rect = desc.rect;
    rec->parent = desc.parent;
    rec->proc = desc.proc;
    rec->control_id = desc.id;
    rec->visible = (desc.style & WS_VISIBLE) != 0;
    if (desc.class_name == "Edit") rec->control = make_edit_control(desc);
    c->windows[id] = std::move(rec);
    const bool shown_top = !desc.parent && (desc.style & WS_VISIBLE) && !c->main;
    // The first visible top-level window becomes main. It is marked invalid for its first paint,
    // and the host window and both servers start before WM_CREATE.
    if (shown_top) {
        c->main = id;
        c->windows[id]->invalid = true;
        screen_show_host_window(*c, true);
        c->instance = start_instance_server(desc.class_name, id);
        c->remote = start_remote_server(*c);
    }
    // A WM_CREATE that answers -1 destroys the window. A procedure that destroyed the window
    // itself during WM_CREATE also makes the call return 0.
    if (call_proc(*c, id, WM_CREATE, 0, 0) == -1) {
        destroy_window(id);
        return 0;
    }
    if (!find(*c, id)) return 0;
    if (shown_top) set_active(*c, true);
    if (desc.parent) mark_screen_changed(*c);
    return id;
}

bool destroy_window(Window window) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || !find(*c, window)) return false;
    if (c->capture == window) release_capture();
    // WM_DESTROY reaches the parent before its children are destroyed, each child recursively and
    // depth first; the capture is already released by then.
    call_proc(*c, window, WM_DESTROY, 0, 0);
    std::vector<Window> children;
    for (auto& [id, w] : c->windows)
        if (w->parent == window) children.push_back(id);
    for (Window child : children) destroy_window(child);
    // A procedure may have destroyed this window again from within WM_DESTROY; the rest of the
    // cleanup is then already done.
    if (!find(*c, window)) return true;
    std::erase_if(c->timers, [&](const TimerRec& t) { return t.window == window; });
    if (c->focus == window) c->focus = 0;
    if (c->active == window) c->active = 0;
    if (c->menu_owner == window) c->menu_owner = 0, c->soft_keys_taken = false;
    if (c->menu_bar == window) c->menu_bar = 0;
    const bool was_main = c->main == window;
    // Read before the erase, which frees the record.
    const bool was_child = find(*c, window)->parent != 0;
    c->windows.erase(window);
    // Losing main stops both servers and hides the host; the next visible top-level window that is
    // created becomes main.
    if (was_main) {
        c->main = 0;
        stop_remote_server(c->remote);
        stop_instance_server(c->instance);
        screen_show_host_window(*c, false);
    }
    if (was_child) mark_screen_changed(*c);
    return true;
}

bool is_window(Window window) {
    Core* c = core();
    return c && on_ui_thread(*c) && find(*c, window);
}

Window find_window(const std::string& class_name) {
    // Returns the first match in the map's iteration order; children are never matched.
    Core* c = core();
    if (!c || !on_ui_thread(*c)) return 0;
    for (auto& [id, w] : c->windows)
        if (!w->parent && w->class_name == class_name) return id;
    return 0;
}

Window parent_of(Window window) {
    Core* c = core();
    WindowRec* w = c && on_ui_thread(*c) ? find(*c, window) : nullptr;
    return w ? w->parent : 0;
}

std::string class_of(Window window) {
    Core* c = core();
    WindowRec* w = c && on_ui_thread(*c) ? find(*c, window) : nullptr;
    return w ? w->class_name : std::string();
}

std::u16string window_title(Window window) {
    Core* c = core();
    WindowRec* w = c && on_ui_thread(*c) ? find(*c, window) : nullptr;
    return w ? w->title : std::u16string();
}

bool set_window_title(Window window, const std::u16string& title) {
    Core* c = core();
    WindowRec* w = c && on_ui_thread(*c) ? find(*c, window) : nullptr;
    if (!w) return false;
    w->title = title;
    if (window == c->main) {
        screen_title_changed(*c);
        mark_screen_changed(*c);
    }
    return true;
}

Rect window_rect(Window window) {
    Core* c = core();
    return c && on_ui_thread(*c) ? screen_rect_of(*c, window) : Rect{};
}

bool move_window(Window window, const Rect& rect) {
    Core* c = core();
    WindowRec* w = c && on_ui_thread(*c) ? find(*c, window) : nullptr;
    if (!w) return false;
    // An unchanged rect returns true and sends no messages. Otherwise WM_MOVE is always sent and
    // WM_SIZE only when a dimension changes, so (0,0,100,50) moved to (10,0,110,50) gets only
    // WM_MOVE.
    if (w->rect == rect) return true;
    const bool resized = w->rect.width() != rect.width() || w->rect.height() != rect.height();
    w->rect = rect;
    w->invalid = true;
    mark_screen_changed(*c);
    call_proc(*c, window, WM_MOVE, 0, make_lparam(rect.left, rect.top));
    if (resized) call_proc(*c, window, WM_SIZE, 0, make_lparam(rect.width(), rect.height()));
    return true;
}

bool show_window(Window window, int command) {
    Core* c = core();
    WindowRec* w = c && on_ui_thread(*c) ? find(*c, window) : nullptr;
    if (!w) return false;
    // The return value is the previous visibility (visible and not minimized), not success. An
    // unknown command returns false and changes nothing.
    const bool was_visible = w->visible && !w->minimized;
    switch (command) {
    case SW_HIDE:
        w->visible = false;
        if (window == c->main) set_active(*c, false);
        if (c->capture == window) release_capture();
        break;
    case SW_MINIMIZE:
        // Minimising leaves visible set, and hiding leaves minimized set; only the restore and
        // show commands clear both.
        w->minimized = true;
        if (window == c->main) {
            set_active(*c, false);
            screen_show_host_window(*c, false);
        }
        break;
    case SW_RESTORE:
    case SW_SHOW:
    case SW_SHOWNORMAL:
        w->visible = true;
        w->minimized = false;
        w->invalid = true;
        if (window == c->main) {
            screen_show_host_window(*c, true);
            // SW_SHOW brings the host window back but leaves the activation as it was.
            if (command == SW_RESTORE || command == SW_SHOWNORMAL) set_active(*c, true);
        }
        break;
    default:
        return false;
    }
    mark_screen_changed(*c);
    return was_visible;
}

bool is_minimized(Window window) {
    Core* c = core();
    WindowRec* w = c && on_ui_thread(*c) ? find(*c, window) : nullptr;
    return w && w->minimized;
}

bool set_foreground_window(Window window) {
    Core* c = core();
    WindowRec* w = c && on_ui_thread(*c) ? find(*c, window) : nullptr;
    // Only main can come to the foreground; a minimised main goes through SW_RESTORE, which also
    // activates it.
    if (!w || window != c->main) return false;
    if (w->minimized) return show_window(window, SW_RESTORE), true;
    screen_show_host_window(*c, true);
    set_active(*c, true);
    return true;
}

Window active_window() {
    Core* c = core();
    return c && on_ui_thread(*c) ? c->active : 0;
}

bool invalidate_window(Window window) {
    Core* c = core();
    WindowRec* w = c && on_ui_thread(*c) ? find(*c, window) : nullptr;
    if (!w) return false;
    // Children are redrawn by composing the screen. A top-level window is marked invalid and the
    // UI thread woken, so a WM_PAINT gets made up on the next pass.
    if (w->parent) {
        mark_screen_changed(*c);
    } else {
        w->invalid = true;
        c->wake.notify_all();
    }
    return true;
}

bool is_window_enabled(Window window) { return is_window(window); }

void WindowMessageSink::post(std::uint32_t message, std::uint64_t param) {
    post_message(window_, message, std::uintptr_t(param), 0);
}

void input_wheel(int x, int y, int notches) {
    std::lock_guard guard(g_core_lock);
    Core* c = g_core;
    if (!c || !c->main || notches == 0) return;
    const Rect r = screen_rect_of(*c, c->main);
    // 120 per notch, clamped to ±250 notches so the value fits 16 bits. -2 notches gives -240,
    // stored as 0xFF10 in wparam's upper 16 bits, with the point made relative to main.
    const auto distance = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(notches, -250, 250) * 120));
    QueueItem item;
    item.msg = Msg{c->main, WM_MOUSEWHEEL, static_cast<std::uintptr_t>(distance) << 16, make_lparam(x - r.left, y - r.top),
                   tick_count()};
    enqueue(*c, std::move(item));
}

// May be called from any thread. The window is not checked here; next_message drops messages for
// windows that are gone.
bool post_message(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    std::lock_guard guard(g_core_lock);
    Core* c = g_core;
    if (!c) return false;
    QueueItem item;
    item.msg = Msg{window, message, wparam, lparam, tick_count()};
    enqueue(*c, std::move(item));
    return true;
}

namespace detail {
// Urgent items also run during filtered waits. abandon runs instead of run when the window system
// ends first.
bool post_internal(std::function<void()> run, std::function<void()> abandon, bool urgent) {
    std::lock_guard guard(g_core_lock);
    Core* c = g_core;
    if (!c) return false;
    QueueItem item;
    item.kind = QueueItem::Kind::Internal;
    item.urgent = urgent;
    item.run = std::move(run);
    item.abandon = std::move(abandon);
    enqueue(*c, std::move(item));
    return true;
}
}  // namespace detail

// Sets a flag rather than queueing a message; a later call overwrites the exit code.
void post_quit_message(int exit_code) {
    std::lock_guard guard(g_core_lock);
    Core* c = g_core;
    if (!c) return;
    {
        std::lock_guard q(c->lock);
        c->quit = true;
        c->quit_code = exit_code;
    }
    c->wake.notify_all();
}

std::intptr_t send_message(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    auto call = std::make_shared<SentCall>();
    {
        std::lock_guard guard(g_core_lock);
        Core* c = g_core;
        if (!c) return 0;
        if (!on_ui_thread(*c)) {
            QueueItem item;
            item.kind = QueueItem::Kind::Internal;
            item.urgent = true;
            // Checks core() again, since the window system may be gone by the time the UI thread
            // runs this.
            item.run = [call, window, message, wparam, lparam] {
                const std::intptr_t result = core() ? call_proc(*core(), window, message, wparam, lparam) : 0;
                std::lock_guard done(call->lock);
                call->result = result;
                call->done = true;
                call->done_signal.notify_all();
            };
            // The window system's end abandons what it has not run, so the wait ends.
            item.abandon = [call] {
                std::lock_guard done(call->lock);
                call->done = true;
                call->done_signal.notify_all();
            };
            enqueue(*c, std::move(item));
        } else {
            call.reset();
        }
    }
    if (call) {
        std::unique_lock wait(call->lock);
        // The predicate guards against spurious wakeups. The result stays 0 when the item was
        // abandoned.
        call->done_signal.wait(wait, [&] { return call->done; });
        return call->result;
    }
    // On the UI thread the procedure runs at once, outside the lock: it may create or
    // destroy windows.
    Core* c = core();
    return c ? call_proc(*c, window, message, wparam, lparam) : 0;
}

bool get_message(Msg& out) { return get_message(out, 0, 0, 0); }

bool get_message(Msg& out, Window window, std::uint32_t first, std::uint32_t last) {
    Core* c = core();
    if (!c || !on_ui_thread(*c)) return false;
    const Filter filter{window, first, last};
    for (;;) {
        const int got = next_message(*c, out, true, filter);
        if (got != 0) return got > 0;
        // A filtered wait may leave messages queued: it sleeps until something new comes.
        std::unique_lock guard(c->lock);
        // A filtered call waits even with a non-empty queue, since what is queued may never match.
        // The wait is bounded by the budget, so timers and host events are still seen.
        if ((filter.active() || c->queue.empty()) && !c->quit)
            c->wake.wait_for(guard, std::chrono::milliseconds(wait_budget_ms(*c)));
    }
}

bool peek_message(Msg& out, bool remove) { return peek_message(out, remove, 0, 0, 0); }

bool peek_message(Msg& out, bool remove, Window window, std::uint32_t first, std::uint32_t last) {
    Core* c = core();
    if (!c || !on_ui_thread(*c)) return false;
    // A single pass that never waits.
    return next_message(*c, out, remove, Filter{window, first, last}) != 0;
}

std::intptr_t dispatch_message(const Msg& msg) {
    Core* c = core();
    // Thread messages (window 0) are not dispatched and give 0.
    if (!c || !on_ui_thread(*c) || !msg.window) return 0;
    return call_proc(*c, msg.window, msg.message, msg.wparam, msg.lparam);
}

std::intptr_t default_window_proc(Window window, std::uint32_t message, std::uintptr_t, std::intptr_t) {
    Core* c = core();
    if (!c) return 0;
    switch (message) {
    case WM_CLOSE:
        destroy_window(window);
        return 0;
    case WM_PAINT:
        // Validating here stops the window from being offered WM_PAINT again.
        if (WindowRec* w = find(*c, window)) w->invalid = false;
        return 0;
    default:
        return 0;
    }
}

bool set_timer(Window window, std::uintptr_t id, std::uint32_t period_ms) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || !find(*c, window)) return false;
    // The period is at least 1 ms. Setting an existing window and id pair again restarts it with
    // the new period.
    const std::uint32_t period = std::max<std::uint32_t>(period_ms, 1);
    for (TimerRec& t : c->timers) {
        if (t.window == window && t.id == id) {
            t.period = period;
            t.due = tick_count() + period;
            return true;
        }
    }
    c->timers.push_back(TimerRec{window, id, period, tick_count() + period});
    return true;
}

bool kill_timer(Window window, std::uintptr_t id) {
    Core* c = core();
    if (!c || !on_ui_thread(*c)) return false;
    // True only when a timer was actually removed.
    return std::erase_if(c->timers, [&](const TimerRec& t) { return t.window == window && t.id == id; }) > 0;
}

Window set_capture(Window window) {
    Core* c = core();
    if (!c || !on_ui_thread(*c) || !find(*c, window)) return 0;
    const Window before = c->capture;
    // Returns the previous capture window. Only the window that loses the capture is told, with
    // the new capture window in lparam.
    if (before == window) return before;
    c->capture = window;
    if (before) call_proc(*c, before, WM_CAPTURECHANGED, 0, std::intptr_t(window));
    return before;
}

bool release_capture() {
    Core* c = core();
    if (!c || !on_ui_thread(*c)) return false;
    const Window before = c->capture;
    if (!before) return true;
    c->capture = 0;
    call_proc(*c, before, WM_CAPTURECHANGED, 0, 0);
    return true;
}

Window capture_window() {
    Core* c = core();
    return c && on_ui_thread(*c) ? c->capture : 0;
}

Window set_focus(Window window) {
    Core* c = core();
    if (!c || !on_ui_thread(*c)) return 0;
    if (window && !find(*c, window)) return 0;
    const Window before = c->focus;
    if (before == window) return before;
    // Window 0 clears the focus. The old focus window gets WM_KILLFOCUS naming the new one, then
    // the new window gets WM_SETFOCUS naming the old one.
    c->focus = window;
    if (before) call_proc(*c, before, WM_KILLFOCUS, window, 0);
    if (window) call_proc(*c, window, WM_SETFOCUS, before, 0);
    mark_screen_changed(*c);
    return before;
}

Window focus_window() {
    Core* c = core();
    return c && on_ui_thread(*c) ? c->focus : 0;
}

void set_input_transform(Window window, std::function<void(Msg&)> transform) {
    Core* c = core();
    WindowRec* w = c && on_ui_thread(*c) ? find(*c, window) : nullptr;
    if (w) w->transform = std::move(transform);
}

void input_pointer(PointerAction action, int x, int y) {
    std::lock_guard guard(g_core_lock);
    Core* c = g_core;
    if (!c) return;
    QueueItem item;
    // Kept raw; resolve picks the target when the item is taken.
    item.kind = QueueItem::Kind::Pointer;
    item.msg.time = tick_count();
    item.action = action;
    item.x = x;
    item.y = y;
    enqueue(*c, std::move(item));
}

void input_key(std::uint32_t virtual_key, bool down, bool repeat) {
    std::lock_guard guard(g_core_lock);
    Core* c = g_core;
    // Codes 0 and above 0xFE are dropped; repeat is kept only for a press.
    if (!c || virtual_key == 0 || virtual_key > 0xFE) return;
    QueueItem item;
    item.kind = QueueItem::Kind::Key;
    item.msg.time = tick_count();
    item.vk = virtual_key;
    item.down = down;
    item.repeat = down && repeat;
    enqueue(*c, std::move(item));
}

void input_text(const std::string& utf8) {
    std::lock_guard guard(g_core_lock);
    Core* c = g_core;
    if (!c) return;
    // One WM_CHAR per UTF-16 unit, so a character outside the BMP arrives as two messages.
    for (char16_t unit : to_utf16(utf8)) {
        QueueItem item;
        item.kind = QueueItem::Kind::Char;
        item.msg.time = tick_count();
        item.unit = unit;
        enqueue(*c, std::move(item));
    }
}

bool is_key_down(std::uint32_t virtual_key) {
    Core* c = core();
    // Reflects the key messages resolve has taken, not the hardware's state at the time of the
    // call.
    return c && on_ui_thread(*c) && virtual_key < 256 && c->keys_down[virtual_key];
}

std::uint64_t frames_presented() {
    Core* c = core();
    return c && on_ui_thread(*c) ? c->frames : 0;
}

}  // namespace device
