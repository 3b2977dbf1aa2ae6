// Backup and restore of every chat, each as a ratio to pugixml saving or loading a
// document of the same shape built in memory, measured in the same run; and the
// memory a backup of 100,000 messages needs, against the size of the file.
#include "chat/backup_document.h"
#include "chat/chat_engine.h"
#include "device/device_root.h"
#include "device/message_admin.h"
#include "device/message_store.h"
#include "platform/paths.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace threadly;

constexpr char16_t kTexts[][64] = {u"See you at the station at 18:45 :)", u"Привет! Как дела?",
                                   u"Running 10 minutes late, sorry", u"Did you see www.example.com/news?",
                                   u"Thanks a lot! 🎉"};

// A scratch phone with the messages spread over the chats, half of them sent.
std::string make_phone(const std::string& name, int messages, int chats) {
    const std::string base = (fs::temp_directory_path() / ("threadly-bench-" + name)).string();
    fs::remove_all(base);
    device::set_root(base + "/device");
    setenv("THREADLY_APP_PATH", (base + "/app").c_str(), 1);
    fs::create_directories(base + "/app");
    device::init();
    std::vector<device::StoredMessage> batch;
    for (int i = 0; i < messages; ++i) {
        device::StoredMessage m;
        const std::u16string number = u"+4477009" + std::u16string(u"00000").substr(0, 5 - std::to_string(i % chats).size()) +
                                      std::u16string(std::to_string(i % chats).begin(), std::to_string(i % chats).end());
        m.subject = kTexts[i % 5];
        m.delivery_time = 133'000'000'000'000'000LL + static_cast<std::int64_t>(i) * 600'000'000LL;
        if (i % 2 == 0) {
            m.folder = device::SmsFolder::Inbox;
            m.flags = device::kMsgFlagRead;
            m.sender_name = u"Contact " + number.substr(number.size() - 3);
            m.sender_address = number;
        } else {
            m.folder = device::SmsFolder::SentItems;
            m.flags = device::kMsgFlagRead | device::kMsgFlagFromMe;
            m.recipients.push_back({u"", number});
        }
        m.message_class = device::kClassSms;
        batch.push_back(std::move(m));
    }
    device::add_messages(batch, true);
    return base;
}

// The same document shape built directly with pugixml: the baseline.
void build_document(pugi::xml_document& doc, int messages, int chats) {
    pugi::xml_node body = doc.append_child("html").append_child("body");
    for (int c = 0; c < chats; ++c) {
        pugi::xml_node section = body.append_child("p");
        pugi::xml_node header = section.append_child("p");
        header.append_attribute("title") = "Contact 123";
        header.append_attribute("number") = "+447700900123";
        header.append_child("b").text() = "Contact 123 +447700900123 ";
        for (int i = 0; i < messages / chats; ++i) {
            if (i % 4 == 0) section.append_child("p").text() = "Tuesday, May 14, 2024";
            pugi::xml_node line = section.append_child("p");
            line.append_attribute("folder") = i % 2;
            line.append_attribute("time") = 1715700000000LL + i;
            line.append_attribute("body") = "See you at the station at 18:45 :)";
            line.append_attribute("flag") = 33;
            line.text() = "[<-] 10:15 AM See you at the station at 18:45 :)";
        }
    }
}

struct Setup {
    std::string base;
    std::unique_ptr<ChatEngine> engine;
    std::string baseline_file;
    Setup() {
        base = make_phone("backup", 20'000, 1'000);
        engine = std::make_unique<ChatEngine>();
        engine->update_chats(false, false);
        baseline_file = base + "/baseline.html";
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_pugixml_save_baseline(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        pugi::xml_document doc;
        build_document(doc, 20'000, 1'000);
        doc.save_file(s.baseline_file.c_str(), "  ", pugi::format_default | pugi::format_write_bom,
                      pugi::encoding_utf16_le);
    }
}

void BM_backup(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(s.engine->backup());
}

void BM_pugixml_load_baseline(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(s.baseline_file.c_str()));
    }
}

void BM_restore(benchmark::State& state) {
    Setup& s = setup();
    const std::u16string path = s.engine->backup().path;
    for (auto _ : state) {
        s.engine->restore(path);
        state.PauseTiming();
        s.engine->update_chats(false, false);  // the chats come back before the next round
        state.ResumeTiming();
    }
}

BENCHMARK(BM_pugixml_save_baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_backup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_pugixml_load_baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_restore)->Unit(benchmark::kMillisecond)->Iterations(2);

long peak_rss_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

long current_rss_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Reporter that prints each case's time and the ratios to the baselines at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto ratio = [&](const char* name, const char* base) {
            std::printf("%-28s %8.1f ms  ratio %.2fx to %s\n", name, times_[name], times_[name] / times_[base], base);
        };
        ratio("BM_backup/iterations:3", "BM_pugixml_save_baseline/iterations:3");
        ratio("BM_restore/iterations:2", "BM_pugixml_load_baseline/iterations:3");
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    setup().engine.reset();

    // Memory of one backup of 100,000 messages against the size of the file it writes.
    make_phone("backup-memory", 100'000, 2'000);
    ChatEngine engine;
    engine.update_chats(false, false);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = current_rss_kb();
    const ChatEngine::BackupOutcome outcome = engine.backup();
    const long peak = peak_rss_kb();
    const double file_kb = static_cast<double>(fs::file_size(host_path(outcome.path))) / 1024.0;
    std::printf("backup of 100000 messages: file %.0f KiB, extra memory at the peak %ld KiB, ratio %.2fx\n", file_kb,
                peak - before, static_cast<double>(peak - before) / file_kb);
    benchmark::Shutdown();
    return 0;
}
