// The contact picker over a directory of 5,000 contacts with three numbers each, on the
// default phone screen (480 x 640, 192 dpi): every typed character filters the whole
// directory again and the first screen of rows is made and drawn, against one plain
// pass over the directory. A keystroke must fit in a 60 Hz frame (16.7 ms).
#include "bench/bench_support.h"
#include "chat/chat_engine.h"
#include "framework/widget_types.h"
#include "screens/form_contacts.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/element.h"
#include "skin/file/properties.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 480, kHeight = 640;
constexpr int kContacts = 5000;
constexpr int kNumbersEach = 3;

const char16_t* const kFirst[] = {u"Anna",  u"Boris", u"Clara", u"David", u"Elena", u"Felix", u"Greta",
                                  u"Hugo",  u"Ines",  u"Jonas", u"Kira",  u"Leo",   u"Mila",  u"Nils",
                                  u"Olga",  u"Paul",  u"Rosa",  u"Sven",  u"Tara",  u"Vera",  u"Walt"};
const char16_t* const kLast[] = {u"Anders", u"Berg",   u"Claes",  u"Dahl",  u"Ek",      u"Frisk", u"Gran",
                                 u"Holm",   u"Isaksen", u"Jansen", u"Kvist", u"Lind",    u"Moberg", u"Nyström",
                                 u"Olsen",  u"Persson", u"Quist",  u"Roos",  u"Sandberg", u"Toft",  u"Wall"};
const char16_t* const kLabels[] = {u"mobile", u"home", u"business"};

std::u16string digits(std::mt19937_64& rng, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += static_cast<char16_t>(u'0' + rng() % 10);
    return out;
}

struct Picker : threadly::ContactPickerListener {
    Picker() {
        std::ifstream in(std::string(THREADLY_SOURCE_DIR) + "/tests/screens/picker_skin.xml", std::ios::binary);
        std::stringstream source;
        source << in.rdbuf();
        if (!properties.load_skin_bytes(threadly::compile_skin(source.str()), scratch.app_dir(), 1)) std::abort();
        engine = std::make_unique<threadly::ChatEngine>();
        std::mt19937_64 rng(7);
        for (int c = 0; c < kContacts; ++c) {
            const std::u16string name = std::u16string(kLast[rng() % 21]) + u" " + kFirst[rng() % 21];
            for (int n = 0; n < kNumbersEach; ++n)
                engine->directory.append(threadly::entry_from_number(
                    name, u"+49 " + digits(rng, 3) + u" " + digits(rng, 7), kLabels[n], c + 1));
        }
        engine->sort_directory(false);
        form = std::make_unique<threadly::FormContacts>(properties, this);
        form->set_mode(false);
        form->place(threadly::Point{0, 0}, threadly::Size{kWidth, kHeight});
        draw();
    }
    void on_contact_picked(threadly::FormContacts&, const threadly::DirectoryEntry&) override {}
    void on_recipients_chosen(threadly::FormContacts&) override {}

    // What a keystroke costs the screen: the field's new text filters and refills the
    // list, then a frame is laid out and drawn.
    void keystroke(const std::u16string& typed) {
        form->edit().set_text(typed);
        form->update(1.0 / 60);
        form->place(threadly::Point{0, 0}, threadly::Size{kWidth, kHeight});
        draw();
    }
    void draw() {
        threadly::fill_all(surface, 0);
        form->draw(surface, threadly::Point{0, 0});
    }

    bench::ScratchPhone scratch;
    threadly::WidgetTypes types;
    threadly::Properties properties;
    std::unique_ptr<threadly::ChatEngine> engine;
    std::unique_ptr<threadly::FormContacts> form;
    threadly::RenderSurface surface{threadly::Size{kWidth, kHeight}};
};

Picker& picker() {
    static Picker instance;
    return instance;
}

// What the user types, one character at a time, then takes back: a name's start, a
// run of digits inside numbers, and a letter that matches nearly everything.
const std::vector<std::u16string>& keystrokes() {
    static const std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> out;
        for (const std::u16string word : {u"berg", u"5512", u"a"}) {
            for (std::size_t n = 1; n <= word.size(); ++n) out.push_back(word.substr(0, n));
            for (std::size_t n = word.size(); n-- > 0;) out.push_back(word.substr(0, n));
        }
        return out;
    }();
    return texts;
}

// The baseline: one pass over the directory that reads every entry's name and number.
void BM_OnePassOverTheDirectory(benchmark::State& state) {
    const threadly::ContactDirectory& directory = picker().engine->directory;
    for (auto _ : state) {
        std::size_t seen = 0;
        for (const threadly::DirectoryEntry& e : directory.entries())
            seen += e.name.size() + (e.number.find(u'5') != std::u16string::npos ? 1 : 0);
        benchmark::DoNotOptimize(seen);
    }
    state.counters["entries"] = static_cast<double>(directory.size());
}
BENCHMARK(BM_OnePassOverTheDirectory)->Unit(benchmark::kMicrosecond);

// Filtering alone, for each text the user types.
void BM_Refilter(benchmark::State& state) {
    const threadly::ContactDirectory& directory = picker().engine->directory;
    std::size_t i = 0, listed = 0;
    for (auto _ : state) {
        const auto& texts = keystrokes();
        const auto passed = threadly::filter_directory(directory, threadly::ContactFilter(texts[i++ % texts.size()]));
        listed += passed.size();
        benchmark::DoNotOptimize(passed.data());
    }
    state.counters["listed_per_text"] = static_cast<double>(listed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Refilter)->Unit(benchmark::kMicrosecond);

// A typed character as the user sees it: filter, refill the first screen, draw.
void BM_Keystroke(benchmark::State& state) {
    Picker& p = picker();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& texts = keystrokes();
        p.keystroke(texts[i++ % texts.size()]);
        benchmark::DoNotOptimize(p.surface.bitmap().row(0));
    }
    state.counters["rows_on_screen"] = static_cast<double>(p.form->list().items().size());
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::print_ratios(reporter, {{"BM_Refilter", "BM_OnePassOverTheDirectory", 0},
                                   {"BM_Keystroke", "BM_OnePassOverTheDirectory", 0}});
    if (const auto frame = reporter.seconds.find("BM_Keystroke"); frame != reporter.seconds.end())
        std::printf("keystroke: %.3f ms (a 60 Hz frame has 16.7 ms) %s\n", frame->second * 1000,
                    frame->second < 1.0 / 60 ? "ok" : "OVER TARGET");
    benchmark::Shutdown();
    return 0;
}
