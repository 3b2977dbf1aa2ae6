/*
 * Tests CActiveScheduler and Timer with the clock hooked to the fixture's clock field, so due
 * times are reached by adding milliseconds instead of waiting. Objects are marked with set_active,
 * completed with notify, and run when a kProcessMessage wake-up is dispatched. Timers share one
 * platform timer set for the nearest due time, which the tests fire by sending WM_TIMER after
 * advancing the clock. The last test checks that each misuse ends the process with its own log
 * text.
 */
#include "framework/scheduler.h"

#include "platform/log.h"
#include "platform/registry.h"
#include "tests/framework/framework_fixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace threadly {
namespace {

using testing::FrameworkTest;

// Appends its id to the shared vector each time it runs, so the vector records run order; the
// vector must outlive every Recorder that holds it.
class Recorder : public CActive {
public:
    explicit Recorder(std::vector<std::uint32_t>& order) : order_(order) {}
    void RunL() override { order_.push_back(id()); }

private:
    std::vector<std::uint32_t>& order_;
};

class Listener : public TimerListener {
public:
    void on_timer(Timer&, int) override { ++fired; }
    int fired = 0;
};

class SchedulerTest : public FrameworkTest {
protected:
    // The clock hook is installed before the scheduler exists, so the scheduler reads this
    // fixture's clock field from the start.
    SchedulerTest() {
        start_window_system();
        CActiveScheduler::set_clock([this] { return clock; });
        scheduler = std::make_unique<CActiveScheduler>("VeneerClass_Test");
    }
    // Teardown reverses setup: the scheduler is destroyed while the hook still points here, and
    // only then is the hook cleared.
    ~SchedulerTest() override {
        scheduler.reset();
        CActiveScheduler::set_clock({});
    }

    // The scheduler's platform timer fired.
    void fire_platform_timer() { device::send_message(scheduler->window(), device::WM_TIMER, 1, 0); }

    std::uint32_t clock = 1000;
    std::unique_ptr<CActiveScheduler> scheduler;
};

TEST_F(SchedulerTest, TwoNotifiesAreDrainedByOneMessageInNotifyOrder) {
    std::vector<std::uint32_t> order;
    Recorder a(order), b(order);
    scheduler->set_active(a);
    scheduler->set_active(b);
    // Both notifies come from another thread, b before a; joining before the checks makes sure
    // both have happened.
    std::thread other([&] {
        scheduler->notify(b);
        scheduler->notify(a);
    });
    other.join();
    EXPECT_EQ(scheduler->active_counter(), 2);

    // peek_message with true takes the message off the queue. Dispatching this first wake-up runs
    // both ready objects in notify order and brings the counter to zero.
    device::Msg msg;
    ASSERT_TRUE(device::peek_message(msg, true));
    ASSERT_EQ(msg.message, CActiveScheduler::kProcessMessage);
    device::dispatch_message(msg);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{b.id(), a.id()}));
    EXPECT_EQ(scheduler->active_counter(), 0);

    // The second wake-up finds nothing left to run.
    ASSERT_TRUE(device::peek_message(msg, true));
    ASSERT_EQ(msg.message, CActiveScheduler::kProcessMessage);
    device::dispatch_message(msg);
    EXPECT_EQ(order.size(), 2u);
}

// A start at 1000 is due at 1100; restarting at 1080 moves it to 1180, so the platform timer is
// 100 ms. At 1120 the old due time has passed but nothing fires; at 1180 it fires once and stops.
TEST_F(SchedulerTest, RestartedTimerForgetsItsFirstDueTime) {
    Listener listener;
    Timer timer(&listener);
    timer.start(0.1);
    clock += 80;
    timer.start(0.1);  // due at 1180 now
    EXPECT_EQ(scheduler->platform_timer_ms(), 100u);
    clock += 40;  // the first due time has passed
    fire_platform_timer();
    drain();
    EXPECT_EQ(listener.fired, 0);
    EXPECT_TRUE(timer.is_active());
    clock += 60;
    fire_platform_timer();
    drain();
    EXPECT_EQ(listener.fired, 1);
    EXPECT_FALSE(timer.is_active());
}

TEST_F(SchedulerTest, ZeroSecondTimerCompletesAtOnce) {
    Listener listener;
    Timer timer(&listener);
    timer.start(0);
    EXPECT_EQ(scheduler->platform_timer_ms(), 0u);  // nothing left to wait for
    drain();
    EXPECT_EQ(listener.fired, 1);
}

// Cancel takes the completed timer back out of the ready list, so the counter drops to zero and
// the queued wake-up finds nothing to run.
TEST_F(SchedulerTest, CancelOfACompletedTimerRemovesItWithoutRunning) {
    Listener listener;
    Timer timer(&listener);
    timer.start(0);  // completed: in the ready list, its message queued
    ASSERT_TRUE(timer.is_active());
    timer.cancel();
    EXPECT_FALSE(timer.is_active());
    EXPECT_EQ(scheduler->active_counter(), 0);
    drain();
    EXPECT_EQ(listener.fired, 0);
}

TEST_F(SchedulerTest, CancelOfARunningTimerCompletesItWithoutRunning) {
    Listener listener;
    Timer timer(&listener);
    timer.start(5);
    timer.cancel();
    EXPECT_FALSE(timer.is_active());
    EXPECT_EQ(scheduler->platform_timer_ms(), 0u);
    drain();
    EXPECT_EQ(listener.fired, 0);
}

// late is due at 1500 and soon at 1002, so the platform timer is 2 ms; after soon fires it is
// re-armed for the remaining 498 ms, and after late none is left.
TEST_F(SchedulerTest, OnePlatformTimerForTheNearestDueTime) {
    Listener soon_listener, late_listener;
    Timer soon(&soon_listener), late(&late_listener);
    late.start(0.5);
    soon.start(0.002);
    EXPECT_EQ(scheduler->platform_timer_ms(), 2u);
    clock += 2;
    fire_platform_timer();
    EXPECT_EQ(scheduler->platform_timer_ms(), 498u);
    drain();
    EXPECT_EQ(soon_listener.fired, 1);
    EXPECT_EQ(late_listener.fired, 0);
    clock += 498;
    fire_platform_timer();
    drain();
    EXPECT_EQ(late_listener.fired, 1);
    EXPECT_EQ(scheduler->platform_timer_ms(), 0u);
}

// Seconds times 1000, rounded with halves up: 2.4 ms gives 2, 2.5 ms gives 3 and 0.4 ms gives 0.
// Each case is cancelled so the next start begins from an idle timer.
TEST_F(SchedulerTest, DueTimesRoundToTheNearestMillisecondHalvesUp) {
    Listener listener;
    Timer timer(&listener);
    const struct {
        double seconds;
        std::uint32_t ms;
    } cases[] = {{0.0024, 2}, {0.0025, 3}, {1.0, 1000}, {0.0004, 0}};
    for (const auto& c : cases) {
        timer.start(c.seconds);
        EXPECT_EQ(scheduler->platform_timer_ms(), c.ms) << c.seconds;
        timer.cancel();
    }
    drain();
}

TEST_F(SchedulerTest, CancelOfAnotherThreadsRequestWaitsForItsWakeUp) {
    // An object that a worker completes: cancel asks it and waits for the 0x405 only.
    class Worker : public CActive {
    public:
        void RunL() override { ran = true; }
        void cancel_request() override {
            thread = std::thread([this] { CActiveScheduler::instance()->notify(*this); });
        }
        bool ran = false;
        std::thread thread;
    } worker;
    std::vector<std::uint32_t> order;
    Recorder other(order);
    scheduler->set_active(worker);
    scheduler->set_active(other);
    device::post_message(scheduler->window(), device::WM_USER + 99, 0, 0);  // stays queued
    // cancel calls cancel_request, whose thread notifies the worker; joining that thread first
    // means the notify has happened before the checks.
    worker.cancel();
    worker.thread.join();
    EXPECT_FALSE(worker.is_active());
    EXPECT_FALSE(worker.ran);
    // Draining after notifying other runs only other, so the worker's wake-up was used up by
    // cancel and never reached RunL.
    scheduler->notify(other);
    drain();
    EXPECT_EQ(order, std::vector<std::uint32_t>{other.id()});
}

// Each misuse ends the process with its own text in the log.
TEST_F(SchedulerTest, MisuseIsFatalWithItsText) {
    struct Case {
        const char* name;
        std::function<void(CActiveScheduler&)> misuse;
        std::u16string text;
    };
    std::vector<std::uint32_t> order;
    const std::vector<Case> cases = {
        {"set_active twice",
         [&](CActiveScheduler& s) {
             Recorder r(order);
             s.set_active(r);
             s.set_active(r);
         },
         u"Gluck: Object # is already active @ CActiveScheduler::set_active()"},
        {"notify idle",
         [&](CActiveScheduler& s) {
             Recorder r(order);
             s.notify(r);
         },
         u"Gluck: Active object # is not active @ CActiveScheduler::notify()"},
        {"ready but not active",
         [&](CActiveScheduler& s) {
             Recorder r(order);
             s.set_active(r);
             s.notify(r);
             s.notify(r);  // the second entry is no longer active once the first ran
             s.process_actives();
         },
         u"Gluck: Active object # is not marked active @ CActiveScheduler::process_actives()"},
        {"destroyed while active",
         [&](CActiveScheduler& s) {
             auto r = std::make_unique<Recorder>(order);
             s.set_active(*r);
             r.reset();
         },
         u"Gluck: Active object # is already active @ CActive::~CActive()"},
        {"scheduler ends with live objects",
         [&](CActiveScheduler&) {
             // The process ends inside reset, before these are destroyed.
             std::vector<std::unique_ptr<Recorder>> live;
             // This case resets the fixture's own scheduler with two objects still set active,
             // which gives the count of 2 in the expected text.
             for (int i = 0; i < 2; ++i) {
                 live.push_back(std::make_unique<Recorder>(order));
                 scheduler->set_active(*live.back());
             }
             scheduler.reset();
         },
         u"Gluck: Some active objects still live while scheduler is terminating active_counter=2 @ \n"},
    };
    // expect_fatal returns the log text the misuse produced; matches_fatal compares it with the
    // expected text, and the case name tags any failure.
    for (const Case& c : cases) {
        const std::u16string log_text = expect_fatal([&] { c.misuse(*scheduler); });
        EXPECT_TRUE(matches_fatal(log_text, c.text)) << c.name;
    }
}

}  // namespace
}  // namespace threadly
