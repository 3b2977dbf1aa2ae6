// Closing the phone's host window on the desktop is the platform's close: the listener
// is asked, may refuse, and once it agrees the window goes and the main loop ends.
#include "device/screen/messages.h"
#include "tests/framework/shell_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace threadly {
namespace {

using testing::RecordingListener;
using testing::ShellTest;

class CountingListener : public RecordingListener {
public:
    bool on_close() override {
        ++asked;
        return allow_close;
    }
    int asked = 0;
};

// What SDL delivers when the user closes the last window: the window's close event,
// then the application's quit.
void close_host_window() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// Posts a quit if the main loop has not ended by the deadline, so that a failure ends
// the test instead of hanging it.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(20), [this] { return stopped_; })) {
                  fired = true;
                  device::post_quit_message(0);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    bool fired = false;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool stopped_ = false;
    std::thread thread_;
};

class ShellCloseTest : public ShellTest {
protected:
    ShellCloseTest() { app->set_listener(&closing); }
    CountingListener closing;
};

TEST_F(ShellCloseTest, HostWindowCloseIsAskedOnceAndCanBeRefusedLikeThePlatformsClose) {
    closing.allow_close = false;
    device::send_message(window(), device::WM_CLOSE, 0, 0);
    EXPECT_EQ(closing.asked, 1);

    close_host_window();
    drain();
    EXPECT_EQ(closing.asked, 2);  // one question per close, as the platform's
    EXPECT_TRUE(device::is_window(window()));
}

TEST_F(ShellCloseTest, HostWindowCloseEndsTheMainLoop) {
    const device::Window shown = window();
    closing.allow_close = true;
    close_host_window();
    Watchdog watchdog;
    app->run();
    EXPECT_FALSE(watchdog.fired);
    EXPECT_FALSE(device::is_window(shown));
    EXPECT_GE(closing.asked, 1);
}

}  // namespace
}  // namespace threadly
