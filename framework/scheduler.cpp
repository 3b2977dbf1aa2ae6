/*
 * Runs active objects on one thread through a hidden window's message queue. notify puts an object
 * on a locked ready queue and posts a wake-up, and the window procedure drains the queue, calling
 * each object's RunL. Timers wait in a separate list: reschedule moves the due ones onto the ready
 * queue and sets one platform timer for the nearest of the rest. An object must be marked by
 * set_active before notify. It is unmarked just before its RunL runs, or when cancel takes it off
 * the queue.
 */
#include "framework/scheduler.h"

#include "device/screen/messages.h"
#include "platform/log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace threadly {
namespace {

// Starts at 1 and is atomic, so ids stay distinct even if objects are created on several threads.
std::atomic<std::uint32_t> g_next_id{1};
CActiveScheduler* g_scheduler = nullptr;
// Empty unless set_clock was called; now then falls back to the device tick count.
std::function<std::uint32_t()> g_clock;

std::u16string number(std::int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

[[noreturn]] void object_fatal(const char16_t* before, const CActive& object, const char16_t* after,
                               const char16_t* place) {
    gluck(before + number(object.id()) + after, place);
}

}  // namespace

CActive::CActive() : id_(g_next_id.fetch_add(1)) {}

CActive::~CActive() {
    if (is_active()) object_fatal(u"Active object ", *this, u" is already active", u"CActive::~CActive()");
}

void CActive::cancel() {
    if (!is_active()) return;
    if (CActiveScheduler* scheduler = CActiveScheduler::instance()) scheduler->cancel(*this);
}

CActiveScheduler::CActiveScheduler(const std::string& window_class) {
    g_scheduler = this;
    device::WindowDesc desc;
    desc.class_name = "CActive" + window_class;
    desc.style = device::WS_POPUP;  // never shown
    desc.proc = [this](device::Window w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
        return window_proc(w, m, wp, lp);
    };
    window_ = device::create_window(desc);
    if (!window_) log() << u"CActiveScheduler: no hidden window\n";
}

CActiveScheduler::~CActiveScheduler() {
    // Every object that was set active must have run or been cancelled before the scheduler is
    // destroyed.
    const std::int32_t count = active_counter_.load();
    if (count != 0)
        gluck(u"Some active objects still live while scheduler is terminating active_counter=" + number(count), u"");
    if (window_) device::destroy_window(window_);
    if (g_scheduler == this) g_scheduler = nullptr;
}

CActiveScheduler* CActiveScheduler::instance() { return g_scheduler; }

void CActiveScheduler::set_clock(std::function<std::uint32_t()> clock) { g_clock = std::move(clock); }

std::uint32_t CActiveScheduler::now() { return g_clock ? g_clock() : device::tick_count(); }

void CActiveScheduler::set_active(CActive& object) {
    if (object.is_active())
        object_fatal(u"Object ", object, u" is already active", u"CActiveScheduler::set_active()");
    object.active_ = 1;
    ++active_counter_;
}

void CActiveScheduler::notify(CActive& object) {
    if (!object.is_active())
        object_fatal(u"Active object ", object, u" is not active", u"CActiveScheduler::notify()");
    std::lock_guard guard(lock_);
    ready_.push_back(&object);
    device::post_message(window_, kProcessMessage, 0, 0);
}

void CActiveScheduler::process_actives() {
    for (;;) {
        CActive* object = nullptr;
        {
            std::lock_guard guard(lock_);
            if (ready_.empty()) return;
            object = ready_.front();
            ready_.pop_front();
        }
        if (!object->is_active())
            object_fatal(u"Active object ", *object, u" is not marked active",
                         u"CActiveScheduler::process_actives()");
        // Unmarked before RunL so that RunL may set the object active again. RunL runs outside the
        // lock so that it may call notify.
        object->active_ = 0;
        --active_counter_;
        object->RunL();
    }
}

bool CActiveScheduler::take_from_ready(CActive& object) {
    std::lock_guard guard(lock_);
    const auto found = std::find(ready_.begin(), ready_.end(), &object);
    if (found == ready_.end()) return false;
    ready_.erase(found);
    object.active_ = 0;
    --active_counter_;
    return true;
}

void CActiveScheduler::cancel(CActive& object) {
    if (!object.is_active()) return;
    // For a timer this makes it due now, and reschedule then moves it onto the ready queue, so the
    // first take_from_ready below already finds it.
    object.cancel_request();
    bool consumed = false;
    bool quit_seen = false;
    int quit_code = 0;
    while (!take_from_ready(object)) {
        // Only the scheduler's own wake-ups are taken; everything else stays queued.
        device::Msg msg;
        // Takes the next wake-up meant for the scheduler window; a false return is either the quit
        // message or a failure.
        if (device::get_message(msg, window_, kProcessMessage, kProcessMessage)) {
            consumed = true;
        } else if (msg.message == device::WM_QUIT) {
            quit_seen = true;
            quit_code = static_cast<int>(msg.wparam);
        } else {
            // No window system on this thread: nothing can complete the request.
            log() << u"CActiveScheduler::cancel no message queue\n";
            return;
        }
    }
    // The wake-ups taken above were not dispatched, so one is posted again for any other objects
    // still on the ready queue.
    if (consumed) device::post_message(window_, kProcessMessage, 0, 0);
    // A quit request seen while waiting is put back for the main loop.
    if (quit_seen) device::post_quit_message(quit_code);
}

void CActiveScheduler::add_timer(ActiveTimer& timer) {
    std::lock_guard guard(lock_);
    timers_.push_back(&timer);
}

void CActiveScheduler::reschedule() {
    std::lock_guard guard(lock_);
    device::kill_timer(window_, kTimerId);
    platform_timer_ms_ = 0;
    const std::uint32_t at = now();
    // Starting bound for the nearest remaining time; no platform timer is set when no timer is
    // left waiting.
    std::int32_t smallest = 10000000;
    bool any = false;
    for (auto it = timers_.begin(); it != timers_.end();) {
        // The unsigned difference is read as signed, which handles the tick count wrapping: due 5
        // at now 0xFFFFFFFE gives 7.
        const std::int32_t remaining = static_cast<std::int32_t>((*it)->due() - at);
        if (remaining < 1) {
            ActiveTimer* due = *it;
            it = timers_.erase(it);
            notify(*due);
        } else {
            smallest = std::min(smallest, remaining);
            any = true;
            ++it;
        }
    }
    if (any) {
        platform_timer_ms_ = static_cast<std::uint32_t>(smallest);
        device::set_timer(window_, kTimerId, platform_timer_ms_);
    }
}

std::intptr_t CActiveScheduler::window_proc(device::Window window, std::uint32_t message, std::uintptr_t wparam,
                                            std::intptr_t lparam) {
    if (message == kProcessMessage) process_actives();
    if (message == device::WM_TIMER && wparam == kTimerId) reschedule();
    return device::default_window_proc(window, message, wparam, lparam);
}

void ActiveTimer::RunL() {
    if (owner_.listener_) owner_.listener_->on_timer(owner_, 0);
}

void ActiveTimer::cancel_request() {
    due_ = CActiveScheduler::now();
    if (CActiveScheduler* scheduler = CActiveScheduler::instance()) scheduler->reschedule();
}

Timer::Timer(TimerListener* listener) : timer_(std::make_unique<ActiveTimer>(*this)), listener_(listener) {}

// Cancelled here because destroying an object that is still active is fatal.
Timer::~Timer() { cancel(); }

void Timer::start(double seconds) {
    CActiveScheduler* scheduler = CActiveScheduler::instance();
    if (!scheduler) {
        log() << u"Timer::start without a scheduler\n";
        return;
    }
    // A restart drops the pending run first, since set_active below is fatal on an object that is
    // already active.
    if (timer_->is_active()) timer_->cancel();
    // Rounded to the nearest millisecond, halves up.
    const double ms = std::floor(seconds * 1000.0 + 0.5);
    // Negative delays become 0 and fire at the next reschedule. The INT_MAX cap keeps the
    // remaining time positive when reschedule reads it as a signed 32-bit value.
    const std::int64_t clamped = std::clamp<std::int64_t>(static_cast<std::int64_t>(ms), 0, INT_MAX);
    timer_->set_due(CActiveScheduler::now() + static_cast<std::uint32_t>(clamped));
    // Set active before reschedule, because a delay of 0 is notified there at once and notify
    // requires the object to be active.
    scheduler->set_active(*timer_);
    scheduler->add_timer(*timer_);
    scheduler->reschedule();
}

void Timer::cancel() { timer_->cancel(); }

bool Timer::is_active() const { return timer_->is_active(); }

}  // namespace threadly
