// A scratch phone with a headless window system, and a recorder window that keeps
// every message it gets.
#pragma once

#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace threadly::testing {

class ScreenTest : public ::testing::Test {
protected:
    ScreenTest() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    // The window system goes first: its windows' procedures use the members below.
    ~ScreenTest() override { system_.reset(); }

    // Creates the window system (after a test changed the settings if it wants to).
    void start() { system_ = std::make_unique<device::WindowSystem>(); }

    // A shown top-level window whose procedure records every message.
    device::Window open_window(const std::string& class_name = "VeneerClass_Test") {
        if (!system_) start();
        device::WindowDesc desc;
        desc.class_name = class_name;
        desc.title = u"Test";
        desc.style = device::WS_VISIBLE;
        const device::ScreenState s = device::screen_state();
        desc.rect = device::Rect{0, 0, s.width, s.height};
        desc.proc = [this](device::Window w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) -> std::intptr_t {
            messages.push_back(device::Msg{w, m, wp, lp, 0});
            if (handler) {
                std::intptr_t result = 0;
                if (handler(w, m, wp, lp, result)) return result;
            }
            return device::default_window_proc(w, m, wp, lp);
        };
        window = device::create_window(desc);
        return window;
    }

    // Dispatches messages until the condition holds; false after 10 s (a guard
    // against hanging, never a measurement).
    bool pump_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

    // Dispatches until nothing is left in the queue.
    void drain() {
        device::Msg msg;
        while (device::peek_message(msg, true))
            if (msg.message != device::WM_QUIT) device::dispatch_message(msg);
    }

    std::vector<device::Msg> of(std::uint32_t message) const {
        std::vector<device::Msg> out;
        for (const device::Msg& m : messages)
            if (m.message == message) out.push_back(m);
        return out;
    }

    ScratchDevice device_;
    std::unique_ptr<device::WindowSystem> system_;
    device::Window window = 0;
    std::vector<device::Msg> messages;
    std::function<bool(device::Window, std::uint32_t, std::uintptr_t, std::intptr_t, std::intptr_t&)> handler;
};

}  // namespace threadly::testing
