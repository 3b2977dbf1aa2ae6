/*
 * Drives the Application frame by frame with the fixture clock: each frame advances time and calls
 * tick(true). The tests cover the step time, dimming under overlays, when frames are drawn, the
 * form stack and slide transitions. Every form gets a 0.25 s slide_left transition, so transition
 * frame counts below are worked against 250 ms. The destructor closes each form left on the stack
 * without animation before the base fixture destroys the application.
 */
#include "device/screen/messages.h"
#include "device/screen/screen.h"
#include "tests/framework/shell_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace threadly {
namespace {

using testing::RecordingForm;
using testing::ShellTest;

class ShellFramesTest : public ShellTest {
protected:
    ShellFramesTest() {
        app->set_direct(0);
        for (RecordingForm* f : {&a, &b, &c}) f->set_transition(u"slide_left", 0.25);
    }
    ~ShellFramesTest() override {
        while (app->form_count() > 0) app->close_form(app->top_form(), false);
    }

    // One frame of the main loop, ms later.
    void frame(std::uint32_t ms = 40) {
        // Advancing the clock before tick makes the frame see exactly ms milliseconds since the
        // previous one.
        clock += ms;
        app->tick(true);
    }

    RecordingForm a, b, c;
};

TEST_F(ShellFramesTest, DtIsClampedToAMillisecondAndATenthOfASecond) {
    const struct {
        std::uint32_t ms;
        double dt;
    } cases[] = {{40, 0.04}, {5000, 0.1}, {0, 0.001}, {1, 0.001}, {100, 0.1}, {250, 0.1}};
    frame();
    for (const auto& c : cases) {
        frame(c.ms);
        EXPECT_DOUBLE_EQ(app->last_dt(), c.dt) << c.ms;
    }
}

// After a 30 ms frame, 20 ms pass and a pump tick records 0.02 s; the loop's tick with 0 ms
// elapsed is then held up to 0.001 s.
TEST_F(ShellFramesTest, TwoTicksOfThePumpInOneMillisecondAreMerged) {
    frame(30);
    clock += 20;
    app->tick(false);
    EXPECT_DOUBLE_EQ(app->last_dt(), 0.02);
    app->tick(false);  // same millisecond: nothing happens
    EXPECT_DOUBLE_EQ(app->last_dt(), 0.02);
    app->tick(true);  // the loop's own tick is never merged
    EXPECT_DOUBLE_EQ(app->last_dt(), 0.001);
}

// Dim level is 256 with a normal form on top; an overlay takes eight frames to reach 128 and
// closing it eight more to return. The 20-frame cap keeps a failure from looping forever.
TEST_F(ShellFramesTest, OverlayDimsToHalfInEightFramesAndBackAfterClosing) {
    app->show_form(&a, false, false);
    frame();
    EXPECT_EQ(app->dim_level(), 256);
    app->show_form(&b, true, false);
    int frames = 0;
    while (app->dim_level() != 128 && frames < 20) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    EXPECT_FALSE(a.visible());
    app->close_form(&b, false);
    EXPECT_TRUE(a.visible());
    frames = 0;
    while (app->dim_level() != 256 && frames < 20) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, 8);
}

// Once the two frames after showing a form are drawn, further frames present nothing and busy is
// false; setting dirty makes the next frame present again.
TEST_F(ShellFramesTest, AnIdleFrameDrawsNothing) {
    app->show_form(&a, false, false);
    frame();
    frame();  // the frame after a change is drawn once more
    const std::uint64_t shown = device::frames_presented();
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(device::frames_presented(), shown);
    EXPECT_FALSE(app->busy());
    app->dirty = true;
    frame();
    EXPECT_GT(device::frames_presented(), shown);
}

// Minimized, the program is not busy even with dirty set; once active again, dirty makes it busy
// until two frames have run.
TEST_F(ShellFramesTest, AMinimizedProgramWithAChangeToDrawIsNotBusy) {
    app->show_form(&a, false, false);
    frame();
    app->dirty = true;  // a button let go just before the program went to the background
    app->minimize();
    frame();
    EXPECT_FALSE(app->busy());
    app->activate_window();
    app->dirty = true;
    EXPECT_TRUE(app->busy());
    frame();
    frame();
    EXPECT_FALSE(app->busy());
}

// With a, then b, then overlay c, only c is visible and the listener saw all three shown in that
// order.
TEST_F(ShellFramesTest, StackOfNormalFormsOverlaysAndDeeperForms) {
    app->show_form(&a, false, false);
    app->show_form(&b, false, false);
    app->show_form(&c, true, false);
    EXPECT_EQ(app->form_count(), 3u);
    EXPECT_EQ(listener.shown, (std::vector<Form*>{&a, &b, &c}));
    EXPECT_FALSE(a.visible());
    EXPECT_FALSE(b.visible());
    EXPECT_TRUE(c.visible());
    EXPECT_TRUE(app->top_is_overlay());

    // A deeper form goes quietly.
    EXPECT_TRUE(app->close_form(&a, true));
    EXPECT_FALSE(app->transition_running());
    EXPECT_EQ(app->form_count(), 2u);
    EXPECT_EQ(app->top_form(), &c);

    EXPECT_TRUE(app->close_form(&c, true));
    EXPECT_TRUE(b.visible());
    EXPECT_FALSE(c.visible());
    EXPECT_FALSE(app->transition_running());  // overlays come and go without a transition
    EXPECT_FALSE(app->close_form(&c, true));  // not on the stack any more
    EXPECT_EQ(listener.closed, (std::vector<Form*>{&a, &c}));
}

TEST_F(ShellFramesTest, TransitionRunsItsTimeAndCanBeReversedHalfWay) {
    app->show_form(&a, false, false);
    frame();
    app->show_form(&b, false, true);
    ASSERT_TRUE(app->transition_running());
    EXPECT_TRUE(app->busy());
    frame(100);
    // Closed while still opening: the same transition runs back.
    app->close_form(&b, true);
    ASSERT_TRUE(app->transition_running());
    EXPECT_TRUE(a.visible());
    EXPECT_FALSE(b.visible());
    frame(60);
    // Shown again while closing: forwards once more.
    app->show_form(&b, false, true);
    ASSERT_TRUE(app->transition_running());
    int frames = 0;
    while (app->transition_running() && frames < 50) {
        frame(40);
        ++frames;
    }
    // 40 ms were left after going 100 forwards and 60 back: 0.21 s to go.
    EXPECT_EQ(frames, 6);
    EXPECT_TRUE(b.visible());
    EXPECT_FALSE(a.visible());
}

// Closing the top form runs the 250 ms transition back to a, visible from the start; at 50 ms a
// frame it ends after five frames.
TEST_F(ShellFramesTest, ClosingAnimatesBackToTheFormBeneath) {
    app->show_form(&a, false, false);
    app->show_form(&b, false, false);
    frame();
    app->close_form(&b, true);
    EXPECT_TRUE(app->transition_running());
    EXPECT_TRUE(a.visible());
    int frames = 0;
    while (app->transition_running() && frames < 50) {
        frame(50);
        ++frames;
    }
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(app->top_form(), &a);
}

// The queue is emptied afterwards and a WM_QUIT must be among its messages, so pump_until_tick
// left it there.
TEST_F(ShellFramesTest, PumpUntilTickKeepsTheQuitForTheMainLoop) {
    device::post_quit_message(3);
    app->pump_until_tick();
    device::Msg msg;
    bool quit = false;
    while (device::peek_message(msg, true)) quit = quit || msg.message == device::WM_QUIT;
    EXPECT_TRUE(quit);
}

// One rotation gives one resolution change; a later settings reset with the screen unchanged gives
// none.
TEST_F(ShellFramesTest, RotationReachesTheListenerOnce) {
    ASSERT_TRUE(device::rotate_screen(90));
    drain();
    EXPECT_EQ(listener.resolution_changes, 1);
    device::send_message(window(), device::WM_SETTINGCHANGE, device::SETTINGCHANGE_RESET, 0);
    EXPECT_EQ(listener.resolution_changes, 1);  // the same screen
}

class ShellSingletonTest : public ShellTest {};

TEST_F(ShellSingletonTest, SecondApplicationIsFatal) {
    const std::u16string text = expect_fatal([] { Application second(u"Test"); });
    EXPECT_TRUE(matches_fatal(text, u"Gluck: Singleton is already instantiated @ Singleton::Singleton()"));
    EXPECT_EQ(Application::instance(), app.get());
}

TEST_F(ShellSingletonTest, SecondWindowObjectIsFatal) {
    const std::u16string text = expect_fatal([this] { GameBase second(*app, u"Test"); });
    EXPECT_TRUE(matches_fatal(text, u"Gluck: instance != 0 @ Application::Application"));
}

TEST_F(ShellSingletonTest, SmartphoneCheckSaysPocketPc) { EXPECT_FALSE(static_capability_is_smartphone()); }

// For an empty line, a short one and one of 100000 characters, a second start on another thread
// hands its line over. The main thread pumps until that thread is done and the listener holds one
// line per case so far, counted from the element's index in lines.
TEST_F(ShellSingletonTest, SecondStartHandsItsCommandLineOver) {
    const std::u16string long_line(100000, u'x');
    const std::u16string lines[] = {u"", u"open:+15550001", long_line};
    for (const std::u16string& line : lines) {
        bool found = false, done = false;
        std::thread second([&] {
            found = show_running_instance_open_bracket(line, u"Test");
            done = true;
        });
        ASSERT_TRUE(pump_until([&] { return done && listener.command_lines.size() == std::size_t(&line - lines + 1); }));
        second.join();
        EXPECT_TRUE(found);
        EXPECT_EQ(listener.command_lines.back(), line);
    }
}

// Without the fixture's application the first start finds no running instance; the test then calls
// release_single_instance_lock.
TEST(ShellNoInstanceTest, FirstStartFindsNoneAndHoldsTheLock) {
    testing::ScratchDevice device;
    EXPECT_FALSE(show_running_instance_open_bracket(u"", u"Alone"));
    release_single_instance_lock();
}

}  // namespace
}  // namespace threadly
