// Laying out and drawing rich-text message bubbles: one bubble of 160 characters with
// three smileys and a link at 480 pixels width, against a memcpy of the bubble's
// rectangle; and a whole 480 x 800 screen of such bubbles, against a memcpy of the
// screen. Each bubble is laid out from scratch (runs made, lines broken, items
// placed) and drawn every iteration.
#include "skin/draw/bitmap.h"
#include "skin/draw/picture.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/table_element.h"
#include "skin/text/font.h"
#include "skin/text/smiley_table.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace threadly;

// Serves as the bubble's width and as the size of the screen of bubbles.
constexpr Size kScreen{480, 800};

// 160 characters: three smileys, a link, a phone number.
const std::u16string kMessage =
    u"Hi Anna :) the photos from Sunday are up at www.example.com/trip now, have a look ;) "
    u"and call me later on +49 30 1234567 if you can make it <3 see you";

class Scene {
public:
    Scene() {
        // The smileys: 20 x 20 frame strips with masks in a scratch program folder.
        folder_ = std::filesystem::temp_directory_path() / ("threadly-bench-" + std::to_string(getpid()));
        const std::filesystem::path pictures = folder_ / "smiles" / "bin";
        std::filesystem::create_directories(pictures);
        setenv("THREADLY_APP_PATH", folder_.c_str(), 1);
        for (const char* name : {"smile", "wink", "heart"}) {
            // Two 20-pixel frames side by side, 40 x 20 in all.
            Bitmap strip(40, 20);
            Bitmap mask(40, 20);
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 40; ++x) {
                    // dx is taken from x % 20, so each frame gets its own disc centred at (10,
                    // 10). A squared distance under 90 gives mask 31, under 110 gives 16,
                    // otherwise 0: the centre gives 0 and 31, (0, 10) gives 100 and 16, and the
                    // corner (0, 0) gives 200 and 0.
                    const int dx = x % 20 - 10, dy = y - 10;
                    strip.row(y)[x] = static_cast<std::uint16_t>(0xFFE0 | 0x0020);
                    mask.row(y)[x] = dx * dx + dy * dy < 90 ? 31 : (dx * dx + dy * dy < 110 ? 16 : 0);
                }
            }
            save_bmp_file(strip, (pictures / (std::string(name) + ".bmp")).string());
            save_bmp_file(mask, (pictures / (std::string(name) + "_mask.bmp")).string());
        }
        // The names match the pictures written above, and the codes are the three that occur in
        // kMessage.
        smileys_ = SmileyTable(LanguageDictionary{{u"smile", u":)"}, {u"wink", u";)"}, {u"heart", u"<3"}});
        FontDesc desc;
        desc.size = 9;
        desc.multiplier = 2;
        // The plain font is taken before underline is set on the same description, so the link
        // font differs from it only by the underline.
        font_ = font_for(desc);
        desc.underline = true;
        link_font_ = font_for(desc);
    }
    ~Scene() {
        // The error_code form keeps a failed removal from throwing out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Each call makes a new element, so no benchmark reuses another's layout.
    std::unique_ptr<RichTextElement> bubble() const {
        auto rich = std::make_unique<RichTextElement>();
        rich->set_wrap(true);
        rich->set_grow(true);
        rich->set_alignment(TextHAlign::Left, TextVAlign::Top);
        rich->set_font(font_);
        rich->set_rich_text(kMessage, smileys_, font_, link_font_, Color{32, 32, 32, 255}, Color{30, 110, 220, 255},
                            nullptr);
        return rich;
    }

private:
    std::filesystem::path folder_;
    SmileyTable smileys_;
    std::shared_ptr<const FontRep> font_;
    std::shared_ptr<const FontRep> link_font_;
};

// Built on first use, so the pictures and the environment variable are made only when a benchmark
// or main asks for them. It is destroyed at exit, which removes the folder.
Scene& scene() {
    static Scene s;
    return s;
}

std::int32_t bubble_height() {
    // The height the wrapped text needs at the full 480-pixel width, measured once, so both memcpy
    // baselines' areas, the bubble count and main's report all use the same figure.
    static const std::int32_t height = [] {
        auto rich = scene().bubble();
        rich->place_x(0, kScreen.width);
        return rich->vertical_measure().preferred;
    }();
    return height;
}

// Copies row by row through row(y) and does not assume the surface's rows lie end to end; a
// 480-pixel row is 960 bytes.
void copy_rows(RenderSurface& to, const std::vector<std::uint16_t>& from, Size size) {
    for (int y = 0; y < size.height; ++y)
        std::memcpy(to.bitmap().row(y), from.data() + static_cast<std::size_t>(y) * size.width,
                    static_cast<std::size_t>(size.width) * 2);
}

void BM_memcpy_bubble(benchmark::State& state) {
    const Size size{kScreen.width, bubble_height()};
    RenderSurface surface(size);
    std::vector<std::uint16_t> from(static_cast<std::size_t>(size.width) * size.height, 0x1234);
    for (auto _ : state) {
        copy_rows(surface, from, size);
        benchmark::ClobberMemory();
    }
}

void BM_bubble_layout_and_draw(benchmark::State& state) {
    auto rich = scene().bubble();
    const Size size{kScreen.width, bubble_height()};
    RenderSurface surface(size);
    for (auto _ : state) {
        // Without this, place could reuse the earlier layout, and the time would leave out making
        // runs and breaking lines.
        rich->invalidate_layout();
        rich->place(Point{}, size);
        rich->draw(surface, Point{});
        benchmark::ClobberMemory();
    }
}

void BM_memcpy_screen(benchmark::State& state) {
    RenderSurface surface(kScreen);
    std::vector<std::uint16_t> from(static_cast<std::size_t>(kScreen.width) * kScreen.height, 0x1234);
    for (auto _ : state) {
        copy_rows(surface, from, kScreen);
        benchmark::ClobberMemory();
    }
}

void BM_screen_of_bubbles(benchmark::State& state) {
    // A column of bubbles, enough to cover the screen.
    VTableElement column;
    std::vector<Element*> bubbles;
    // Integer division plus one covers any remainder: a bubble 100 pixels high gives 9 bubbles and
    // 900 pixels for an 800-pixel screen.
    const std::int32_t count = kScreen.height / bubble_height() + 1;
    for (std::int32_t i = 0; i < count; ++i) {
        auto rich = scene().bubble();
        rich->set_anchor(Anchor::BothSide, Anchor::MinSide);
        // The raw pointers are taken before ownership moves into the column and stay valid as long
        // as the column lives.
        bubbles.push_back(rich.get());
        column.append(std::move(rich));
    }
    RenderSurface surface(kScreen);
    for (auto _ : state) {
        // Each bubble is invalidated, not only the column, so every one is laid out again.
        for (Element* b : bubbles) b->invalidate_layout();
        column.place(Point{}, kScreen);
        column.draw(surface, Point{});
        benchmark::ClobberMemory();
    }
    state.counters["bubbles"] = static_cast<double>(count);
}

BENCHMARK(BM_memcpy_bubble);
BENCHMARK(BM_bubble_layout_and_draw);
BENCHMARK(BM_memcpy_screen);
BENCHMARK(BM_screen_of_bubbles)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.seconds;
    // The check keeps the ratios from dividing by a memcpy time that was not measured, for example
    // when a filter left that benchmark out.
    if (t["BM_memcpy_bubble"] > 0 && t["BM_memcpy_screen"] > 0) {
        // Times are in seconds: times 1e6 gives microseconds and times 1e3 gives milliseconds, so
        // 0.0042 s prints as 4.20 ms, under the 8 ms target, with no OVER.
        std::printf("\nBubble (%d x %d, 160 characters, 3 smileys, a link): layout and drawing %.1f us, %.0fx memcpy\n",
                    kScreen.width, bubble_height(), t["BM_bubble_layout_and_draw"] * 1e6,
                    t["BM_bubble_layout_and_draw"] / t["BM_memcpy_bubble"]);
        const double screen_ms = t["BM_screen_of_bubbles"] * 1e3;
        std::printf("Screen of bubbles (%d x %d): %.2f ms, %.0fx memcpy of the screen (target under 8 ms)%s\n",
                    kScreen.width, kScreen.height, screen_ms, t["BM_screen_of_bubbles"] / t["BM_memcpy_screen"],
                    screen_ms < 8.0 ? "" : "  OVER");
    }
    benchmark::Shutdown();
    return 0;
}
