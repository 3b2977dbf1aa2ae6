// ThreadlyApp's own costs on a store of 100,000 messages in 2,000 chats with a warm
// cache: from the controller's construction to the first frame of the main screen
// (the splash's half-second wait left out: the clock is the benchmark's), against
// loading that cache alone; and the once-a-second poll when nothing is new, through
// the real timer, against four prepared row counts.
#include "app/controller.h"
#include "bench/bench_support.h"
#include "device/device_root.h"
#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "framework/application.h"
#include "framework/scheduler.h"
#include "screens/form_main.h"
#include "screens/form_splash.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr int kMessages = 100'000;
constexpr int kCorrespondents = 2'000;

void compile_to(const std::string& source, const std::string& target) {
    std::ifstream in(source, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<unsigned char> bytes = threadly::compile_skin(text.str());
    std::ofstream(target, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A headless phone with the program's files, a warm cache and the application shell.
struct Program {
    Program() {
        bench::ScratchPhone& phone = bench::seeded_phone(kMessages, kCorrespondents);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const char* source = std::getenv("THREADLY_SOURCE_DIR");
        const std::string dir = source && *source ? source : THREADLY_SOURCE_DIR_FALLBACK;
        std::filesystem::create_directories(phone.app_dir() + "/skins/bin");
        // The shipped look (the build's, beside the benchmarks), so that every screen the
        // main screen owns is built as in the real program.
        const std::string built = device::executable_dir() + "/../bin/skins/bin";
        std::filesystem::copy_file(built + "/default.skin", phone.app_dir() + "/skins/bin/default.skin");
        std::filesystem::create_directory_symlink(built + "/default", phone.app_dir() + "/skins/bin/default");
        compile_to(dir + "/tests/app/skin/splash.xml", phone.app_dir() + "/skins/bin/splash.skin");
        {
            // The cache as a running program leaves it.
            threadly::ChatEngine engine;
            engine.update_chats(false, false);
            engine.save_cache();
        }
        threadly::CActiveScheduler::set_clock([this] { return clock; });
        system = std::make_unique<device::WindowSystem>();
        app = std::make_unique<threadly::Application>(u"Threadly");
        app->set_clock([this] { return clock; });
        database = phone.database();
    }
    ~Program() {
        controller.reset();
        app.reset();
        system.reset();
    }
    void serve() {
        device::Msg msg;
        while (device::peek_message(msg, true))
            if (msg.message != device::WM_QUIT) device::dispatch_message(msg);
    }
    // The scheduler's platform timer after ms of the benchmark's clock.
    void timer_after(std::uint32_t ms) {
        clock += ms;
        device::send_message(app->window().scheduler().window(), device::WM_TIMER, threadly::CActiveScheduler::kTimerId, 0);
        serve();
    }
    void frame() {
        clock += 40;
        app->tick(true);
    }

    std::uint32_t clock = 100000;
    std::unique_ptr<device::WindowSystem> system;
    std::unique_ptr<threadly::Application> app;
    std::unique_ptr<threadly::Controller> controller;
    std::string database;
};

// Made on first use and ended by main: the shell's end still logs, which needs what
// the end of the process takes away first.
std::unique_ptr<Program>& program_slot() {
    static std::unique_ptr<Program> instance;
    return instance;
}

Program& program() {
    if (!program_slot()) program_slot() = std::make_unique<Program>();
    return *program_slot();
}

// ---- Start ----------------------------------------------------------------------------

void BM_StartToFirstFrameOfMainScreen(benchmark::State& state) {
    Program& p = program();
    for (auto _ : state) {
        p.controller = std::make_unique<threadly::Controller>(*p.app, u"", u"");
        p.frame();  // the splash, in the first frame
        if (p.app->top_form() != p.controller->splash_form()) state.SkipWithError("no splash in the first frame");
        p.timer_after(500);
        p.frame();
        if (!p.controller->main_form() || p.app->top_form() != p.controller->main_form())
            state.SkipWithError("no main screen after the start");
        state.PauseTiming();
        p.controller.reset();
        p.serve();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstFrameOfMainScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadCacheAlone(benchmark::State& state) {
    program();
    for (auto _ : state) {
        auto engine = std::make_unique<threadly::ChatEngine>();  // reads the cache
        if (engine->chats.size() < 1000) state.SkipWithError("the cache was not warm");
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadCacheAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- The poll ---------------------------------------------------------------------------

void BM_IdlePoll(benchmark::State& state) {
    Program& p = program();
    p.controller = std::make_unique<threadly::Controller>(*p.app, u"", u"");
    p.timer_after(500);
    for (int i = 0; i < 3; ++i) p.timer_after(1000);  // the connections of a running program
    for (auto _ : state) p.timer_after(1000);
    if (!p.controller->update_timer_running()) state.SkipWithError("the poll stopped");
    p.controller.reset();
    p.serve();
}
BENCHMARK(BM_IdlePoll)->Unit(benchmark::kMicrosecond);

// Four prepared row-count queries: the least a pass over four folders can ask.
void BM_FourRowCountQueries(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(program().database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT row_count FROM folders WHERE id = ?1", -1, &st, nullptr);
    for (auto _ : state) {
        for (int folder = 8; folder <= 11; ++folder) {
            sqlite3_bind_int(st, 1, folder);
            sqlite3_step(st);
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_FourRowCountQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const int status =
        bench::run_with_ratios(argc, argv,
                               {{"BM_StartToFirstFrameOfMainScreen/iterations:5", "BM_LoadCacheAlone/iterations:5", 0},
                                {"BM_IdlePoll", "BM_FourRowCountQueries", 2.0}});
    program_slot().reset();
    return status;
}
