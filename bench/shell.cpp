// The shell's frame loop on a headless 480 x 800 phone in direct mode: an idle tick
// (nothing changed, no animation) must neither draw nor allocate, an idle second of
// the real main loop must cost next to no CPU (the loop sleeps), and a full frame of
// a form, rendered and presented, is compared with a memcpy of the frame.
#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "framework/application.h"
#include "framework/form.h"
#include "skin/file/properties.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>


namespace {

constexpr int kWidth = 480, kHeight = 800;

// A conversation-like form: a background, a title bar, a few lines of text, a bar.
constexpr char kFormSkin[] = R"(<skin>
  <node name="FormBench" id="bench">
    <node type="color" id="background"><color name="color" value="#1E2A38"/></node>
    <node type="color" id="title_bar" anchor_y="MIN_SIDE">
      <point name="design_size" x="10" y="60"/>
      <color name="color" value="#2F4A66"/>
    </node>
    <node type="text" id="title" anchor_y="MIN_SIDE">
      <point name="design_size" x="200" y="60"/>
      <font name="font" spec="18 1 0 0 Tahoma"/>
      <color name="color" value="#FFFFFF"/>
      <string name="text" value="Threadly"/>
    </node>
    <node type="text" id="line1">
      <point name="design_size" x="220" y="40"/>
      <font name="font" spec="12 0 0 0 Tahoma"/>
      <color name="color" value="#E0E0E0"/>
      <string name="text" value="Are we still on for tonight?"/>
    </node>
    <node type="color" id="soft_bar" anchor_y="MAX_SIDE">
      <point name="design_size" x="10" y="60"/>
      <color name="color" value="#E07A1F"/>
    </node>
  </node>
</skin>)";

// A headless phone of 480 x 800 with the application in direct mode showing the form.
struct Shell {
    Shell() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        device::ScreenSettings s;
        s.width = kWidth;
        s.height = kHeight;
        device::write_screen_settings(s);
        system = std::make_unique<device::WindowSystem>();
        app = std::make_unique<threadly::Application>(u"Bench");
        app->set_direct(0);
        if (!properties.load_skin_bytes(threadly::compile_skin(kFormSkin), scratch.app_dir(), 0, u"bench.skin"))
            std::abort();
        form.load_form(properties, u"FormBench");
        app->show_form(&form, false, false);
        // The shown frame and the one after a change: from then on nothing is due.
        for (int i = 0; i < 3; ++i) loop_iteration();
        if (app->busy() || app->work_area().width != kWidth || app->work_area().height != kHeight) std::abort();
    }
    ~Shell() {
        app->close_form(&form, false);
        app.reset();
        system.reset();
    }
    // What the main loop does when no message waits: look for one, then tick.
    void loop_iteration() {
        while (device::peek_message(msg, true)) device::dispatch_message(msg);
        app->tick(true);
    }

    bench::ScratchPhone scratch;
    std::unique_ptr<device::WindowSystem> system;
    std::unique_ptr<threadly::Application> app;
    threadly::Properties properties;
    threadly::Form form;
    device::Msg msg;
};

Shell& shell() {
    static Shell instance;
    return instance;
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// ---- Idle ---------------------------------------------------------------------------

// 1,000 idle iterations of the loop per benchmark iteration.
void BM_IdleTicks1000(benchmark::State& state) {
    Shell& s = shell();
    const std::uint64_t presented = device::frames_presented();
    const std::uint64_t before = bench::allocation_count();
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) s.loop_iteration();
        ticks += 1000;
    }
    const std::uint64_t allocations = bench::allocation_count() - before;
    state.counters["allocs_per_1000_ticks"] = static_cast<double>(allocations) * 1000.0 / static_cast<double>(ticks);
    state.counters["frames_drawn"] = static_cast<double>(device::frames_presented() - presented);
    if (s.app->busy()) state.SkipWithError("an idle tick left work behind");
}
BENCHMARK(BM_IdleTicks1000)->Unit(benchmark::kMicrosecond);

// One second of the real main loop with nothing to do; the quit comes from another
// thread, as the platform's would.
void BM_IdleSecondOfMainLoop(benchmark::State& state) {
    Shell& s = shell();
    double cpu = 0, wall = 0;
    std::uint64_t allocations = 0;
    const std::uint64_t presented = device::frames_presented();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = process_cpu_seconds();
        std::thread quitter([] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            device::post_quit_message(0);
        });
        const std::uint64_t before = bench::allocation_count();  // after the quitter's own
        s.app->run();
        quitter.join();
        allocations += bench::allocation_count() - before;
        cpu += process_cpu_seconds() - cpu_start;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_idle_second"] = cpu / wall * 1000.0;
    state.counters["allocs_per_idle_second"] = static_cast<double>(allocations) / n;
    state.counters["frames_drawn"] = static_cast<double>(device::frames_presented() - presented);
}
BENCHMARK(BM_IdleSecondOfMainLoop)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- A full frame -------------------------------------------------------------------

void BM_memcpy(benchmark::State& state) {
    std::vector<std::uint16_t> from(kWidth * kHeight, 0x1234), to(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy)->Unit(benchmark::kMicrosecond);

// Something changed: the whole form is drawn and shown.
void BM_RenderAndPresentForm(benchmark::State& state) {
    Shell& s = shell();
    const std::uint64_t presented = device::frames_presented();
    for (auto _ : state) {
        s.app->dirty = true;
        s.app->tick(true);
    }
    if (device::frames_presented() - presented < static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("a frame was not shown");
}
BENCHMARK(BM_RenderAndPresentForm)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"BM_RenderAndPresentForm", "BM_memcpy", 0}});
}
