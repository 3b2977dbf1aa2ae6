// The gallery's list of rows (a picture, a name and a line each) on the default phone
// screen (480 x 640, 192 dpi): a fling through 2,000 rows, each frame updated and the
// whole screen drawn, against a memcpy of the frame; and a list scrolled through
// 100,000 rows, whose materialised rows and memory must stay flat.
#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "device/device_root.h"
#include "framework/vlist.h"
#include "framework/widget_types.h"
#include "skin/draw/render_surface.h"
#include "skin/file/properties.h"
#include "tools/threadly-gallery/gallery_screen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using threadly::VList;

constexpr int kWidth = 480, kHeight = 640;
constexpr double kFrame = 1.0 / 60;

// The phone, the element types and the gallery's skin, once for the process.
struct Skin {
    Skin() {
        const std::string skin = device::executable_dir() + "/../bin/gallery/gallery.skin";
        if (!properties.load_skin_file(skin, 1)) {
            std::fprintf(stderr, "cannot load %s\n", skin.c_str());
            std::abort();
        }
    }
    bench::ScratchPhone scratch;
    threadly::WidgetTypes types;
    threadly::Properties properties;
};

Skin& skin() {
    static Skin instance;
    return instance;
}

struct Gallery {
    explicit Gallery(std::int32_t rows) {
        screen = std::make_unique<threadly::gallery::GalleryScreen>(skin().properties, rows, nullptr);
        screen->form().place(threadly::Point{0, 0}, threadly::Size{kWidth, kHeight});
    }
    VList& list() { return screen->list(); }
    void update() { screen->form().update(kFrame); }
    void draw() {
        threadly::fill_all(surface, 0);
        screen->form().draw(surface, threadly::Point{0, 0});
    }

    std::unique_ptr<threadly::gallery::GalleryScreen> screen;
    threadly::RenderSurface surface{threadly::Size{kWidth, kHeight}};
};

Gallery& gallery() {
    static Gallery instance(2000);
    return instance;
}

// Keeps the list flung at full speed: a new fling whenever it slowed to a crawl,
// turned round at either end.
void keep_flinging(VList& list) {
    static double direction = -1;  // towards the end
    if (list.after() == list.count() && list.over_bottom() >= 0) direction = 1;
    if (list.before() == -1 && list.over_top() >= 0) direction = -1;
    if (std::abs(list.velocity()) < 300) list.set_velocity(direction * VList::kMaxFling);
}

void BM_memcpyFrame(benchmark::State& state) { bench::memcpy_frame(state, kWidth, kHeight); }
BENCHMARK(BM_memcpyFrame)->Unit(benchmark::kMicrosecond);

// Only the list's step of the frame: physics, rows made and dropped, placement.
void BM_FlingUpdate(benchmark::State& state) {
    Gallery& g = gallery();
    const std::uint64_t before = bench::allocation_count();
    for (auto _ : state) {
        keep_flinging(g.list());
        g.update();
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocation_count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FlingUpdate)->Unit(benchmark::kMicrosecond);

// A whole frame while the list is flung: its update and the whole screen drawn.
void BM_FlingFrame(benchmark::State& state) {
    Gallery& g = gallery();
    std::int64_t rows_passed = 0;
    std::int32_t first = g.list().before();
    for (auto _ : state) {
        keep_flinging(g.list());
        g.update();
        g.draw();
        benchmark::DoNotOptimize(g.surface.bitmap().row(0));
        rows_passed += std::abs(g.list().before() - first);
        first = g.list().before();
    }
    state.counters["rows_passed_per_frame"] = static_cast<double>(rows_passed) / static_cast<double>(state.iterations());
    state.counters["rows_on_screen"] = static_cast<double>(g.list().items().size());
}
BENCHMARK(BM_FlingFrame)->Unit(benchmark::kMicrosecond);

// ---- 100,000 rows -------------------------------------------------------------------

struct Snapshot {
    const char* where;
    std::int32_t first_row;
    std::size_t rows;
    std::int64_t live_blocks;
    long resident_kb;
};
std::vector<Snapshot> g_snapshots;

// Scrolls from the first row to the last, 997 pixels a frame (about 15 rows), each frame
// updated and drawn; the figures are taken at the start, the middle and the end.
void BM_ScrollThroughHundredThousandRows(benchmark::State& state) {
    for (auto _ : state) {
        g_snapshots.clear();
        Gallery g(100000);
        g.update();
        g.draw();
        const auto take = [&](const char* where) {
            g_snapshots.push_back({where, g.list().before() + 1, g.list().items().size(), bench::live_allocations(),
                                   bench::resident_kb()});
        };
        take("start");
        bool middle_taken = false;
        while (g.list().after() < g.list().count()) {
            g.list().set_scroll_position(g.list().scroll_position() - 997);
            g.update();
            g.draw();
            if (!middle_taken && g.list().before() >= 50000) {
                take("middle");
                middle_taken = true;
            }
        }
        take("end");
    }
}
BENCHMARK(BM_ScrollThroughHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::print_ratios(reporter, {{"BM_FlingFrame", "BM_memcpyFrame", 0}, {"BM_FlingUpdate", "BM_memcpyFrame", 0}});
    if (const auto frame = reporter.seconds.find("BM_FlingFrame"); frame != reporter.seconds.end())
        std::printf("fling frame: %.3f ms (a 60 Hz frame has 16.7 ms)\n", frame->second * 1000);
    for (const Snapshot& s : g_snapshots)
        std::printf("100,000 rows, %-6s first row %6d: %zu rows materialised, %lld live blocks, %ld KiB resident\n",
                    s.where, s.first_row, s.rows, static_cast<long long>(s.live_blocks), s.resident_kb);
    benchmark::Shutdown();
    return 0;
}
