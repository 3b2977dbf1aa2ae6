// Showing a 480 x 800 frame on the phone's screen, as a ratio to a memcpy of it:
// straight, and turned a quarter because the screen was rotated. And a remote tap
// until the frame it caused was shown.
#include "bench/bench_support.h"
#include "device/screen/remote.h"
#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "display/display.h"

#include <atomic>
#include <thread>

namespace {

constexpr int kWidth = 480, kHeight = 800;

// A headless phone of 480 x 800 in the orientation, showing one full-screen window.
struct Phone {
    // The video driver is set and the screen settings are written before the window system is
    // made, and the window's rectangle is then read back from screen_state() rather than from the
    // constants, so the window follows whatever size the screen reports for the orientation.
    explicit Phone(int orientation) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        device::ScreenSettings s;
        s.width = kWidth;
        s.height = kHeight;
        s.orientation = orientation;
        device::write_screen_settings(s);
        system = std::make_unique<device::WindowSystem>();
        device::WindowDesc desc;
        desc.class_name = "BenchClass";
        desc.style = device::WS_VISIBLE;
        const device::ScreenState st = device::screen_state();
        desc.rect = device::Rect{0, 0, st.width, st.height};
        // The lambda captures this, which holds because Phone, with its unique_ptr members and its
        // own destructor, can be neither copied nor moved. A left-button release only sets dirty,
        // which the tap benchmark's loop watches, and every message still goes on to
        // default_window_proc.
        desc.proc = [this](device::Window w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) -> std::intptr_t {
            if (m == device::WM_LBUTTONUP) dirty = true;
            return device::default_window_proc(w, m, wp, lp);
        };
        window = device::create_window(desc);
        device::set_task_bar_shown(false);
        display = threadly::Display::create(window, kWidth, kHeight, 0);
        const threadly::DisplayBitmap b = display->lock();
        // Gives each pixel the high 16 bits of its index times a constant, in wrapped 32-bit
        // unsigned arithmetic, so neighbouring pixels differ and the frame is not one flat colour;
        // pixel 0 is 0.
        for (int i = 0; i < b.width * b.height; ++i) b.pixels[i] = std::uint16_t(i * 2654435761u >> 16);
    }
    // The display goes before the window system it was made on; scratch, declared first, is
    // destroyed last and so outlives both.
    ~Phone() {
        display.reset();
        system.reset();
    }
    bench::ScratchPhone scratch;
    std::unique_ptr<device::WindowSystem> system;
    device::Window window = 0;
    std::unique_ptr<threadly::Display> display;
    bool dirty = false;
};

// 480 x 800 pixels of 2 bytes each is 768,000 bytes a copy; ClobberMemory keeps the copy from
// being dropped as unused.
void BM_memcpy(benchmark::State& state) {
    std::vector<std::uint16_t> from(kWidth * kHeight, 0x1234), to(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void BM_present(benchmark::State& state) {
    Phone phone(0);
    // Nothing touches the pixels between calls, so only presenting the same frame is timed.
    for (auto _ : state) phone.display->present(0);
}

void BM_present_rotated(benchmark::State& state) {
    Phone phone(90);
    for (auto _ : state) phone.display->present(0);
}

// threadly-phone's request, served by this thread's loop as the program's would be.
void BM_remote_tap_to_frame(benchmark::State& state) {
    // Each iteration starts a thread whose request waits; the thread's start and its join are
    // inside the timing.
    Phone phone(0);
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread finger([&] {
            device::remote_request({"tap", "100", "200"}, true);
            done = true;
        });
        device::Msg msg;
        // Messages are drained before presenting, so the tap's button release reaches the window
        // procedure and sets dirty, and the next empty poll presents the frame. The loop runs
        // until the request returns.
        while (!done) {
            if (device::peek_message(msg, true)) {
                device::dispatch_message(msg);
            } else if (phone.dirty) {
                phone.dirty = false;
                phone.display->present(0);
            } else {
                std::this_thread::yield();
            }
        }
        finger.join();
    }
}

BENCHMARK(BM_memcpy);
BENCHMARK(BM_present);
BENCHMARK(BM_present_rotated);
BENCHMARK(BM_remote_tap_to_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair names a benchmark and the memcpy it is compared with, the third value being 2.0
    // for the straight present and 4.0 for the rotated one.
    return bench::run_with_ratios(argc, argv, {{"BM_present", "BM_memcpy", 2.0}, {"BM_present_rotated", "BM_memcpy", 4.0}});
}
