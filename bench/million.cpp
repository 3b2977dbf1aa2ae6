// A phone that kept every SMS for ten years: 1,000,000 messages with 5,000
// correspondents. The first pass, an unchanged pass and loading the cache, each against
// the raw SQLite work of the same run, and the memory the engine holds after the pass.
#include "bench/bench_support.h"
#include "chat/chat_cache.h"
#include "chat/chat_engine.h"

#include <sqlite3.h>

#include <memory>

namespace {

constexpr int kMessages = 1'000'000;
constexpr int kCorrespondents = 5'000;

bench::ScratchPhone& phone() { return bench::seeded_phone(kMessages, kCorrespondents); }

// Every table of the store read through, as the sqlite3 shell would scan it.
void BM_RawScanOfEveryTable(benchmark::State& state) {
    phone();
    sqlite3* db = nullptr;
    sqlite3_open_v2(phone().database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const char* table : {"messages", "recipients", "props", "folders", "stores"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + table).c_str(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            sqlite3_finalize(st);
        }
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RawScanOfEveryTable)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FirstFullPass(benchmark::State& state) {
    phone();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(phone().app_dir() + "/cache");
        state.ResumeTiming();
        threadly::ChatEngine engine;
        benchmark::DoNotOptimize(engine.update_chats(false, false));
    }
}
BENCHMARK(BM_FirstFullPass)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UnchangedPass(benchmark::State& state) {
    phone();
    threadly::ChatEngine engine;
    engine.update_chats(false, false);
    for (auto _ : state) benchmark::DoNotOptimize(engine.update_chats(false, false));
}
BENCHMARK(BM_UnchangedPass)->Unit(benchmark::kMicrosecond);

void BM_LoadCache(benchmark::State& state) {
    phone();
    {
        threadly::ChatEngine engine;  // writes the cache
        engine.update_chats(false, false);
    }
    const std::string cache = phone().app_dir() + "/cache";
    for (auto _ : state) {
        std::vector<std::unique_ptr<threadly::Chat>> loaded;
        if (!threadly::read_cache_file(cache, loaded)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.data());
    }
}
BENCHMARK(BM_LoadCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// What an engine holds after its first pass over the million, in KiB of resident memory.
void report_memory_after_pass() {
    phone();
    std::filesystem::remove(phone().app_dir() + "/cache");
    const long before = bench::resident_kb();
    threadly::ChatEngine engine;
    engine.update_chats(false, false);
    std::printf("memory after the first pass over %d messages: %ld KiB more than before it (target under 150 MiB)\n",
                kMessages, bench::resident_kb() - before);
}

}  // namespace

int main(int argc, char** argv) {
    bench::run_with_ratios(argc, argv,
                           {{"BM_FirstFullPass/iterations:1", "BM_RawScanOfEveryTable/iterations:2", 5.0},
                            {"BM_LoadCache/iterations:3", "BM_RawScanOfEveryTable/iterations:2", 0}});
    report_memory_after_pass();
    return 0;
}
