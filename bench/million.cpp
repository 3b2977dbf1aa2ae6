// A phone that kept every SMS for ten years: 1,000,000 messages with 5,000
// correspondents. The first pass, an unchanged pass and loading the cache, each against
// the raw SQLite work of the same run; then `threadly-engine sync` run cold and warm in
// a process of its own, with its time and peak memory.
#include "bench/bench_support.h"
#include "chat/chat_cache.h"
#include "chat/chat_engine.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// A program run in a process of its own, its output thrown away: its wall time, CPU time
// and peak resident memory.
struct ProcessRun {
    double seconds = 0, cpu_seconds = 0;
    long peak_kb = 0;
    bool ok = false;
};
ProcessRun run_process(const std::vector<std::string>& command) {
    const std::string peak_file = phone().app_dir() + "/run-peak";
    std::vector<std::string> line = {"time", "-f", "%M", "-o", peak_file};
    line.insert(line.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& word : line) argv.push_back(word.data());
    argv.push_back(nullptr);
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("THREADLY_DEVICE_ROOT", phone().device_root().c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        // A process forked from this one and then replaced keeps this one's peak as
        // its own; /usr/bin/time, small, starts the program afresh and reports its peak.
        execv("/usr/bin/time", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (std::FILE* f = std::fopen(peak_file.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &run.peak_kb) != 1) run.peak_kb = 0;
        std::fclose(f);
    }
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// `threadly-engine sync` cold and warm, as a user would run it, against the sqlite3
// shell printing every table of the phone's store in the same run: the measure the
// targets were set in.
void report_sync_runs() {
    if (!std::filesystem::exists("/usr/bin/time") || !std::filesystem::exists("/usr/bin/sqlite3")) {
        std::printf("threadly-engine sync not measured: /usr/bin/time or /usr/bin/sqlite3 is not installed\n");
        return;
    }
    const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" /
                              "threadly-engine").string();
    std::string every_table;
    for (const char* table : {"messages", "recipients", "props", "folders", "stores"})
        every_table += std::string("SELECT * FROM ") + table + ";";
    // The best of three shell runs: the baseline should not be the noisy side.
    ProcessRun scan;
    for (int i = 0; i < 3; ++i) {
        const ProcessRun run = run_process({"/usr/bin/sqlite3", phone().database(), every_table});
        if (run.ok && (!scan.ok || run.seconds < scan.seconds)) scan = run;
    }
    if (!scan.ok) {
        std::printf("the sqlite3 shell could not read the store\n");
        return;
    }
    std::printf("sqlite3 shell printing every table: %.2f s (%.2f s CPU)\n", scan.seconds, scan.cpu_seconds);
    std::filesystem::remove(phone().app_dir() + "/cache");
    for (const char* kind : {"first (no cache)", "warm (with its cache)"}) {
        const ProcessRun run = run_process({tool, "sync"});
        if (!run.ok) {
            std::printf("threadly-engine sync %s failed\n", kind);
            continue;
        }
        std::printf("threadly-engine sync, %s: %.2f s (%.2f s CPU), %.2fx the shell (%.2fx its CPU time), "
                    "peak %ld MiB resident (targets: %s, under 150 MiB)\n",
                    kind, run.seconds, run.cpu_seconds, run.seconds / scan.seconds, run.cpu_seconds / scan.cpu_seconds,
                    run.peak_kb / 1024, kind[0] == 'f' ? "under 5x" : "under 3x");
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::run_with_ratios(argc, argv,
                           {{"BM_FirstFullPass/iterations:1", "BM_RawScanOfEveryTable/iterations:2", 5.0},
                            {"BM_LoadCache/iterations:3", "BM_RawScanOfEveryTable/iterations:2", 0}});
    report_sync_runs();
    return 0;
}
