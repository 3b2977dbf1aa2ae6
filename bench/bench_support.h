// What the benchmarks share: a scratch phone seeded with a realistic store, and a
// reporter that prints each measurement's ratio to its baseline from the same run.
#pragma once

#include "device/device_root.h"
#include "device/message_admin.h"
#include "device/message_store.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace bench {

// A device root and program folder of its own for the benchmark's life.
class ScratchPhone {
public:
    ScratchPhone() {
        std::string pattern = (std::filesystem::temp_directory_path() / "threadly-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        base_ = pattern;
        std::filesystem::create_directories(base_ + "/app");
        device::set_root(base_ + "/device");
        setenv("THREADLY_APP_PATH", (base_ + "/app").c_str(), 1);
        device::init(base_);
    }
    ~ScratchPhone() {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    std::string app_dir() const { return base_ + "/app"; }
    std::string device_root() const { return base_ + "/device"; }
    std::string database() const { return base_ + "/device/messages.db"; }

private:
    std::string base_;
};

// Spellings of one number that share their last ten digits.
inline std::u16string spelled(std::mt19937_64& rng, const std::u16string& national) {
    switch (rng() % 3) {
        case 0: return u"+44" + national;
        case 1: return u"0" + national;
        default: return u"+44 " + national.substr(0, 4) + u" " + national.substr(4);
    }
}

// `messages` messages with `correspondents` people over the four folders: mostly
// Inbox and Sent items, a few drafts, queued messages and reports, some sent to two.
inline void seed_store(int messages, int correspondents, std::uint64_t seed = 1) {
    std::mt19937_64 rng(seed);
    std::vector<std::u16string> numbers;
    for (int i = 0; i < correspondents; ++i) {
        std::u16string national = u"7";
        for (int d = 0; d < 9; ++d) national += static_cast<char16_t>(u'0' + rng() % 10);
        numbers.push_back(national);
    }
    std::vector<device::StoredMessage> list;
    list.reserve(static_cast<std::size_t>(messages));
    const std::int64_t start = 133'000'000'000'000'000LL;
    for (int k = 0; k < messages; ++k) {
        const std::u16string& who = numbers[rng() % numbers.size()];
        device::StoredMessage m;
        m.subject = u"Message number " + std::u16string(1, static_cast<char16_t>(u'A' + k % 26)) + u" ist schön 🙂";
        m.message_class = device::kClassSms;
        m.delivery_time = start + static_cast<std::int64_t>(k) * 600'000'000LL;
        m.status = device::kMsgStatusRecTypeSms;
        const int kind = static_cast<int>(rng() % 100);
        if (kind < 55 || kind >= 97) {
            m.folder = device::SmsFolder::Inbox;
            m.flags = rng() % 10 ? device::kMsgFlagRead : 0;
            m.sender_name = u"";
            m.sender_address = spelled(rng, who);
            if (kind >= 97) m.message_class = device::kClassDeliveryReport;
        } else {
            m.folder = kind < 93 ? device::SmsFolder::SentItems : kind < 95 ? device::SmsFolder::Drafts : device::SmsFolder::Outbox;
            m.flags = device::kMsgFlagFromMe | device::kMsgFlagRead;
            m.recipients.push_back({u"", spelled(rng, who)});
            if (kind < 60) m.recipients.push_back({u"", spelled(rng, numbers[rng() % numbers.size()])});
        }
        list.push_back(std::move(m));
    }
    if (!device::add_messages(list, true)) std::abort();
}

// The process's one scratch phone, seeded with seed_store(messages, correspondents) the
// first time it is asked for.
inline ScratchPhone& seeded_phone(int messages, int correspondents) {
    static ScratchPhone instance;
    static bool seeded = false;
    if (!seeded) {
        seed_store(messages, correspondents);
        seeded = true;
    }
    return instance;
}

// Collects each benchmark's real time per iteration, in seconds whatever its unit.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() * unit_seconds(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    // The ratio of two runs' times; 0 when either is missing.
    double ratio(const std::string& subject, const std::string& baseline) const {
        auto s = seconds.find(subject), b = seconds.find(baseline);
        return s == seconds.end() || b == seconds.end() || b->second <= 0 ? 0 : s->second / b->second;
    }
    std::map<std::string, double> seconds;

private:
    static double unit_seconds(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1e-9;
            case benchmark::kMicrosecond: return 1e-6;
            case benchmark::kMillisecond: return 1e-3;
            default: return 1.0;
        }
    }
};

struct Ratio {
    std::string subject;
    std::string baseline;
    double target;  // 0: no target, the ratio is only reported
};

// Prints one "ratio" line per pair that ran, with its target when it has one.
inline void print_ratios(const RatioReporter& reporter, const std::vector<Ratio>& ratios) {
    for (const Ratio& r : ratios) {
        const double ratio = reporter.ratio(r.subject, r.baseline);
        if (ratio <= 0) continue;
        if (r.target <= 0) {
            std::printf("ratio %s / %s = %.2f\n", r.subject.c_str(), r.baseline.c_str(), ratio);
            continue;
        }
        std::printf("ratio %s / %s = %.2f (target under %.1f) %s\n", r.subject.c_str(), r.baseline.c_str(), ratio,
                    r.target, ratio < r.target ? "ok" : "OVER TARGET");
    }
}

// Runs the registered benchmarks and prints their ratios.
inline int run_with_ratios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter, ratios);
    benchmark::Shutdown();
    return 0;
}

// The baseline of the screens' benchmarks: copying a whole 16-bit frame of that size.
inline void memcpy_frame(benchmark::State& state, int width, int height) {
    std::vector<std::uint16_t> from(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x1234),
        to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// The process's resident memory and its peak since the last reset_peak_memory(), in KiB.
inline long memory_kb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long value = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0) value = std::atol(line + length);
    std::fclose(status);
    return value;
}
inline long resident_kb() { return memory_kb("VmRSS:"); }
inline long peak_resident_kb() { return memory_kb("VmHWM:"); }
inline void reset_peak_memory() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

}  // namespace bench
