// Loading each shipped skin (image, pictures with their density variants, fonts) as a
// ratio to reading the bytes of its file, and to reading the skin file with every
// picture file it loads; and a switch of skin at run time until the first frame: the
// new skin loaded, the main screen built from it with a screenful of chat rows, laid
// out and drawn on a 480 x 800 surface at scale shift 1.
#include "device/device_root.h"
#include "framework/vlist.h"
#include "framework/widget_types.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"
#include "skin/file/file_bytes.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "skin/text/smiley_table.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace threadly;

const char* const kSkins[] = {"default", "dark", "splash"};
constexpr Size kScreen{480, 800};

std::string skin_dir() { return device::executable_dir() + "/../bin/skins/bin"; }
std::string skin_file(const char* name) { return skin_dir() + "/" + name + ".skin"; }

// The files a load of the skin at the scale shift reads: the skin, each picture, and
// the picture's variant for the scale when there is one.
std::vector<std::string> files_of(const char* name, std::uint32_t scale) {
    std::vector<std::string> files{skin_file(name)};
    Properties properties;
    if (!properties.load_skin_file(skin_file(name), scale)) {
        std::fprintf(stderr, "cannot load %s\n", skin_file(name).c_str());
        std::exit(1);
    }
    for (const auto& picture : properties.skin()->pictures) {
        const std::string base = skin_dir() + "/" + std::string(picture->name.begin(), picture->name.end());
        files.push_back(base + ".bmp");
        const std::u16string variant = density_variant_name(picture->name, scale);
        if (!variant.empty() && std::filesystem::exists(skin_dir() + "/" + std::string(variant.begin(), variant.end()) + ".bmp"))
            files.push_back(skin_dir() + "/" + std::string(variant.begin(), variant.end()) + ".bmp");
    }
    return files;
}

void BM_read_skin_file(benchmark::State& state) {
    const std::string file = skin_file(kSkins[state.range(0)]);
    std::vector<unsigned char> bytes;
    for (auto _ : state) {
        if (read_file_bytes(file, bytes) != FileRead::Ok) state.SkipWithError("cannot read the skin");
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_read_skin_and_pictures(benchmark::State& state) {
    const std::vector<std::string> files = files_of(kSkins[state.range(0)], static_cast<std::uint32_t>(state.range(1)));
    std::vector<unsigned char> bytes;
    for (auto _ : state) {
        for (const std::string& file : files) {
            if (read_file_bytes(file, bytes) != FileRead::Ok) state.SkipWithError("cannot read a file");
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
}

void BM_load_skin(benchmark::State& state) {
    const std::string file = skin_file(kSkins[state.range(0)]);
    const auto scale = static_cast<std::uint32_t>(state.range(1));
    for (auto _ : state) {
        Properties properties;
        if (!properties.load_skin_file(file, scale)) state.SkipWithError("cannot load the skin");
        benchmark::DoNotOptimize(properties.skin());
    }
}

// A chat row filled as the main screen fills it.
class Row : public VListItem {
public:
    explicit Row(const Properties& properties) {
        if (!load_from_skin(properties, u"ChatItem")) throw tessel::NodeNotFoundInSkin{u"ChatItem"};
        if (auto* title = dynamic_cast<TextElement*>(find_by_id(u"title"))) title->set_text(u"Anna Petrova");
        if (auto* day = dynamic_cast<TextElement*>(find_by_id(u"day"))) day->set_text(u"13.12");
        if (auto* body = dynamic_cast<RichTextElement*>(find_by_id(u"body")))
            body->set_rich_text(u"See you at eight :) www.example.com", SmileyTable::instance(), body->font(),
                                body->font(), body->color(), body->color(), nullptr);
        if (auto* icon = dynamic_cast<MultinodeElement*>(find_by_id(u"icon"))) icon->show_index(1);
    }
};

class Rows : public VListProvider {
public:
    explicit Rows(const Properties& properties) : properties_(properties) {}
    void on_item_activated(VList&, std::int32_t) override {}
    std::unique_ptr<VListItem> create_item(VList&, std::int32_t) override { return std::make_unique<Row>(properties_); }

private:
    const Properties& properties_;
};

// The first frame of the main screen with 50 rows, as the program draws it.
void draw_main_screen(benchmark::State& state, Properties& properties, RenderSurface& surface) {
    Element form;
    if (!form.load_from_skin(properties, u"FormMain")) state.SkipWithError("no FormMain");
    auto* list = dynamic_cast<VList*>(form.find_by_id(u"list"));
    Rows rows(properties);
    list->set_provider(&rows);
    list->set_count(50);
    form.place(Point{}, kScreen);
    form.update(0);
    form.place(Point{}, kScreen);
    form.draw(surface, Point{});
    benchmark::DoNotOptimize(surface.bitmap().row(0));
}

// The user switches between the two looks: each iteration loads the other one, builds
// the main screen from it and draws its first frame.
void BM_switch_skin_first_frame(benchmark::State& state) {
    WidgetTypes types;
    Properties properties;
    RenderSurface surface(kScreen);
    int next = 0;
    for (auto _ : state) {
        if (!properties.load_skin_file(skin_file(kSkins[next]), 1)) state.SkipWithError("cannot load the skin");
        next = 1 - next;
        draw_main_screen(state, properties, surface);
    }
}

// The first frame of the main screen again without loading a skin, to tell the two
// costs apart.
void BM_first_frame_only(benchmark::State& state) {
    WidgetTypes types;
    Properties properties;
    if (!properties.load_skin_file(skin_file("default"), 1)) std::exit(1);
    RenderSurface surface(kScreen);
    for (auto _ : state) {
        draw_main_screen(state, properties, surface);
    }
}

BENCHMARK(BM_read_skin_file)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_skin_and_pictures)->Args({0, 1})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_load_skin)
    ->Args({0, 0})->Args({0, 1})->Args({0, 2})
    ->Args({1, 1})->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_switch_skin_first_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_first_frame_only)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The program's log goes to the phone's folder: a scratch one for this run.
    bench::ScratchPhone phone;
    return bench::run_with_ratios(
        argc, argv,
        {{"BM_load_skin/0/0", "BM_read_skin_file/0", 0},
         {"BM_load_skin/0/1", "BM_read_skin_file/0", 0},
         {"BM_load_skin/0/2", "BM_read_skin_file/0", 0},
         {"BM_load_skin/1/1", "BM_read_skin_file/1", 0},
         {"BM_load_skin/2/1", "BM_read_skin_file/2", 0},
         {"BM_load_skin/0/1", "BM_read_skin_and_pictures/0/1", 0},
         {"BM_load_skin/1/1", "BM_read_skin_and_pictures/1/1", 0},
         {"BM_load_skin/2/1", "BM_read_skin_and_pictures/2/1", 0},
         {"BM_switch_skin_first_frame", "BM_first_frame_only", 0}});
}
