// Measuring and drawing text: text_extent of a 160-character message as a ratio to a
// plain loop over its code units, and one drawn line as a ratio to a memcpy of its
// rectangle.
#include "skin/draw/render_surface.h"
#include "skin/text/font.h"
#include "skin/text/text_draw.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace threadly;

// ASCII only, so each character is one code unit and BM_code_unit_loop walks exactly the 160
// characters.
const std::u16string kLatin =
    u"Hi! Running a bit late, the train is stuck somewhere past the bridge. Save me a seat and order "
    u"the usual for me, please. See you at eight at the corner cafe :-)";
// The ratio for this text uses the same Latin loop as its baseline, so any extra cost of Cyrillic
// glyphs shows as a higher ratio.
const std::u16string kCyrillic =
    u"Привет! Немного опаздываю, поезд застрял где-то за мостом. Займи мне место и закажи как обычно, "
    u"пожалуйста. Увидимся в восемь в кафе на углу, до встречи!! Пока!";

// Every measuring and drawing case asks for a font with these same settings and holds the returned
// pointer for its whole run.
std::shared_ptr<const FontRep> bench_font() {
    FontDesc desc;
    desc.size = 10;
    desc.multiplier = 2;
    return font_for(desc);
}

void BM_code_unit_loop(benchmark::State& state) {
    const std::u16string& text = kLatin;
    for (auto _ : state) {
        std::int32_t sum = 0;
        for (char16_t c : text) {
            // Passing the sum to DoNotOptimize at each step keeps the loop from being folded into
            // a constant, so every code unit is really visited.
            sum += c;
            benchmark::DoNotOptimize(sum);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_text_extent(benchmark::State& state) {
    const auto font = bench_font();
    for (auto _ : state) benchmark::DoNotOptimize(text_extent(font.get(), kLatin));
}

void BM_text_extent_prefix_widths(benchmark::State& state) {
    const auto font = bench_font();
    std::vector<std::int32_t> widths;
    for (auto _ : state) {
        // The widths vector lives outside the loop, and its data pointer is kept live as well.
        benchmark::DoNotOptimize(text_extent(font.get(), kLatin, 300, &widths));
        benchmark::DoNotOptimize(widths.data());
    }
}

void BM_text_extent_cyrillic(benchmark::State& state) {
    const auto font = bench_font();
    for (auto _ : state) benchmark::DoNotOptimize(text_extent(font.get(), kCyrillic));
}

// The memcpy baseline and the drawn line cover the same 480 x 36 rectangle, so their times compare
// the same area.
constexpr Size kLine{480, 36};
// The first 36 code units of kLatin.
const std::u16string kLineText = kLatin.substr(0, 36);

void BM_memcpy_line(benchmark::State& state) {
    RenderSurface from(kLine), to(kLine);
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kLine.height; ++y)
            std::memcpy(to.bitmap().row(y), from.bitmap().row(y), static_cast<std::size_t>(kLine.width) * 2);
        benchmark::ClobberMemory();
    }
}

void BM_draw_text_line(benchmark::State& state) {
    const auto font = bench_font();
    RenderSurface surface(kLine);
    for (auto _ : state) {
        // The text is left-aligned and vertically centred in the whole line rectangle, with the
        // default Color.
        draw_text(font.get(), surface, Color{}, kLineText, Point{}, kLine, TextHAlign::Left, TextVAlign::VCenter,
                  false);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_code_unit_loop);
BENCHMARK(BM_text_extent);
BENCHMARK(BM_text_extent_prefix_widths);
BENCHMARK(BM_text_extent_cyrillic);
BENCHMARK(BM_memcpy_line);
BENCHMARK(BM_draw_text_line);

// Keeps each run's time per iteration for the ratios.


}  // namespace

int main(int argc, char** argv) {
    // Baselines: a plain loop over the message's code units; a memcpy of the line's
    // 480 x 36 rectangle for drawing.
    return bench::run_with_ratios(argc, argv,
                                  {{"BM_text_extent", "BM_code_unit_loop", 0},
                                   {"BM_text_extent_prefix_widths", "BM_code_unit_loop", 0},
                                   {"BM_text_extent_cyrillic", "BM_code_unit_loop", 0},
                                   {"BM_draw_text_line", "BM_memcpy_line", 0}});
}
