// A scratch phone with a headless window system for the shell's tests, and the
// fatal-stop check: the misuse runs in a child process with the log on, and the
// log's text comes back.
#pragma once

#include "device/screen/window_system.h"
#include "framework/application.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "tests/support/scratch_device.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace threadly::testing {

class FrameworkTest : public ::testing::Test {
protected:
    FrameworkTest() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    ~FrameworkTest() override { system_.reset(); }

    void start_window_system() { system_ = std::make_unique<device::WindowSystem>(); }

    // Dispatches until the queue is empty.
    void drain() {
        device::Msg msg;
        while (device::peek_message(msg, true))
            if (msg.message != device::WM_QUIT) device::dispatch_message(msg);
    }

    // Dispatches until the condition holds; false after 20 s (a guard against
    // hanging, never a measurement).
    bool pump_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        device::Msg msg;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (device::peek_message(msg, true)) {
                if (msg.message != device::WM_QUIT) device::dispatch_message(msg);
            } else {
                std::this_thread::yield();
            }
        }
        return true;
    }

    // Runs threadly-phone while this thread serves the screen as the main loop would:
    // each round moves the clock 10 ms and ticks the application.
    int run_phone_serving(Application& app, std::uint32_t& clock, const std::vector<std::string>& args,
                          std::string* output) {
        std::atomic<bool> done{false};
        int status = -1;
        std::thread client([&] {
            status = testing::run_tool("threadly-phone", args, output);
            done = true;
        });
        EXPECT_TRUE(pump_until([&] {
            clock += 10;
            app.tick(true);
            return done.load();
        }));
        client.join();
        return status;
    }

    // Runs misuse in a child process with the log switched on; the child must end
    // through the fatal stop. Returns the log's text.
    std::u16string expect_fatal(const std::function<void()>& misuse) {
        const std::string file = device_.path("Temp/test_framework.txt");
        std::remove(file.c_str());
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", 1);
            misuse();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kGluckExitStatus);
        const std::string bytes = read_bytes(file);
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }

    // Whether the log holds the line, where "#" in it stands for a number.
    static bool matches_fatal(const std::u16string& log_text, const std::u16string& line) {
        const std::size_t hash = line.find(u'#');
        if (hash == std::u16string::npos) return log_text.find(line) != std::u16string::npos;
        const std::u16string head = line.substr(0, hash), tail = line.substr(hash + 1);
        for (std::size_t at = log_text.find(head); at != std::u16string::npos; at = log_text.find(head, at + 1)) {
            std::size_t end = at + head.size();
            const std::size_t digits = end;
            while (end < log_text.size() && log_text[end] >= u'0' && log_text[end] <= u'9') ++end;
            if (end > digits && log_text.compare(end, tail.size(), tail) == 0) return true;
        }
        return false;
    }

    ScratchDevice device_;
    std::unique_ptr<device::WindowSystem> system_;
};

}  // namespace threadly::testing
