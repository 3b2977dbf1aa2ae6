// Active objects: deferred work that the scheduler runs on the user-interface thread,
// one at a time, from the window message loop. A request is set active when started;
// whoever completes it calls notify (from any thread); the scheduler later calls the
// object's RunL. Timers are active objects completed by one platform timer.
#pragma once

#include "device/screen/window_system.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace threadly {

class CActive {
public:
    CActive();
    // Destroying an object that is still active is fatal.
    virtual ~CActive();
    CActive(const CActive&) = delete;
    CActive& operator=(const CActive&) = delete;

    // Called on the UI thread when the request completed.
    virtual void RunL() = 0;
    // Asks the outstanding request to complete at once.
    virtual void cancel_request() {}

    // Completes the outstanding request without running it; waits on the UI thread
    // until the request completes.
    void cancel();

    bool is_active() const { return active_.load() != 0; }
    std::uint32_t id() const { return id_; }

private:
    friend class CActiveScheduler;
    std::atomic<std::uint8_t> active_{0};
    std::uint32_t id_;
};

class ActiveTimer;

// One per window object. The functions below act on the one that exists.
class CActiveScheduler {
public:
    // The hidden window is of class "CActive" + the window class name.
    explicit CActiveScheduler(const std::string& window_class);
    // Fatal while any object is still active.
    ~CActiveScheduler();
    CActiveScheduler(const CActiveScheduler&) = delete;
    CActiveScheduler& operator=(const CActiveScheduler&) = delete;

    static CActiveScheduler* instance();

    static constexpr std::uint32_t kProcessMessage = 0x405;  // WM_USER + 5
    static constexpr std::uintptr_t kTimerId = 1;

    void set_active(CActive& object);
    // Any thread.
    void notify(CActive& object);
    // Runs every object of the ready list, in completion order.
    void process_actives();
    void cancel(CActive& object);

    // Timers.
    void add_timer(ActiveTimer& timer);
    void reschedule();

    device::Window window() const { return window_; }
    std::int32_t active_counter() const { return active_counter_.load(); }
    // The period the platform timer was last set to, 0 when none runs.
    std::uint32_t platform_timer_ms() const { return platform_timer_ms_; }

    // The millisecond clock timers go by (the device's tick counter unless a test
    // sets another); an empty function restores the tick counter.
    static void set_clock(std::function<std::uint32_t()> clock);
    static std::uint32_t now();

private:
    std::intptr_t window_proc(device::Window window, std::uint32_t message, std::uintptr_t wparam,
                              std::intptr_t lparam);
    bool take_from_ready(CActive& object);

    std::recursive_mutex lock_;
    std::atomic<std::int32_t> active_counter_{0};
    std::list<CActive*> ready_;
    std::list<ActiveTimer*> timers_;
    device::Window window_ = 0;
    std::uint32_t platform_timer_ms_ = 0;
};

class Timer;

// The active object behind a Timer: due at a tick count; its cancel_request makes it
// due now, so it completes at once.
class ActiveTimer : public CActive {
public:
    explicit ActiveTimer(Timer& owner) : owner_(owner) {}
    void RunL() override;
    void cancel_request() override;

    std::uint32_t due() const { return due_; }
    void set_due(std::uint32_t due) { due_ = due; }

private:
    Timer& owner_;
    std::uint32_t due_ = 0;
};

class TimerListener {
public:
    virtual void on_timer(Timer& timer, int reserved) = 0;

protected:
    ~TimerListener() = default;
};

class Timer {
public:
    explicit Timer(TimerListener* listener);  // not owned
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Restarts from now: an earlier due time is forgotten.
    void start(double seconds);
    void cancel();
    bool is_active() const;

private:
    friend class ActiveTimer;
    std::unique_ptr<ActiveTimer> timer_;
    TimerListener* listener_;
};

}  // namespace threadly
