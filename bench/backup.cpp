// Backup and restore of every chat, each as a ratio to pugixml saving or loading a
// document of the same shape built in memory, measured in the same run; and the
// memory a backup of 100,000 messages needs, against the size of the file.
#include "bench/bench_support.h"
#include "chat/chat_engine.h"
#include "platform/paths.h"

#include <pugixml.hpp>

#include <filesystem>
#include <memory>

namespace {

using namespace threadly;

constexpr int kMessages = 100'000;
constexpr int kChats = 2'000;

// The same document shape built directly with pugixml: the baseline.
void build_document(pugi::xml_document& doc) {
    pugi::xml_node body = doc.append_child("html").append_child("body");
    for (int c = 0; c < kChats; ++c) {
        pugi::xml_node section = body.append_child("p");
        pugi::xml_node header = section.append_child("p");
        header.append_attribute("title") = "";
        header.append_attribute("number") = "+447700900123";
        header.append_child("b").text() = "+447700900123 ";
        for (int i = 0; i < kMessages / kChats; ++i) {
            if (i % 4 == 0) section.append_child("p").text() = "Tuesday, May 14, 2024";
            pugi::xml_node line = section.append_child("p");
            line.append_attribute("folder") = i % 2;
            line.append_attribute("time") = 1715700000000LL + i;
            line.append_attribute("body") = "Message number A ist schön 🙂";
            line.append_attribute("flag") = 33;
            line.text() = "[<-] 10:15 AM Message number A ist schön 🙂";
        }
    }
}

struct Setup {
    bench::ScratchPhone phone;
    std::unique_ptr<ChatEngine> engine;
    std::string baseline_file = phone.app_dir() + "/baseline.html";
    Setup() {
        bench::seed_store(kMessages, kChats);
        engine = std::make_unique<ChatEngine>();
        engine->update_chats(false, false);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_PugixmlSave(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        pugi::xml_document doc;
        build_document(doc);
        doc.save_file(s.baseline_file.c_str(), "  ", pugi::format_default | pugi::format_write_bom,
                      pugi::encoding_utf16_le);
    }
}

void BM_Backup(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(s.engine->backup());
}

// pugixml loading the very file that the restore reads.
void BM_PugixmlLoad(benchmark::State& state) {
    Setup& s = setup();
    const std::string backup = host_path(s.engine->backup().path);
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(backup.c_str()));
    }
}

void BM_Restore(benchmark::State& state) {
    Setup& s = setup();
    const std::u16string path = s.engine->backup().path;
    for (auto _ : state) {
        if (!s.engine->restore(path)) state.SkipWithError("restore failed");
        state.PauseTiming();
        s.engine->update_chats(false, false);  // the chats come back before the next round
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PugixmlSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PugixmlLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(2);

// Memory of one backup of 100,000 messages against the size of the file it writes.
void measure_backup_memory() {
    bench::ScratchPhone phone;
    bench::seed_store(100'000, 2'000);
    ChatEngine engine;
    engine.update_chats(false, false);
    bench::reset_peak_memory();
    const long before = bench::resident_kb();
    const ChatEngine::BackupOutcome outcome = engine.backup();
    const long extra = bench::peak_resident_kb() - before;
    const double file_kb = static_cast<double>(std::filesystem::file_size(host_path(outcome.path))) / 1024.0;
    std::printf("backup of 100000 messages: file %.0f KiB, memory at the peak %ld KiB more, ratio %.2f\n", file_kb,
                extra, static_cast<double>(extra) / file_kb);
}

}  // namespace

int main(int argc, char** argv) {
    bench::run_with_ratios(argc, argv,
                           {{"BM_Backup/iterations:3", "BM_PugixmlSave/iterations:3", 0},
                            {"BM_Restore/iterations:2", "BM_PugixmlLoad/iterations:3", 0}});
    std::printf("restore of %d messages in %d chats: target under 10 s (BM_Restore above)\n", kMessages, kChats);
    setup().engine.reset();
    measure_backup_memory();
    return 0;
}
