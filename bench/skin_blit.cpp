// Drawing speed of pictures on a 480 x 800 surface, each case as a ratio to memcpy of
// the same number of bytes measured in the same run.
#include "skin/draw/blender.h"
#include "skin/draw/draw_picture.h"
#include "skin/draw/picture.h"
#include "skin/draw/render_surface.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace threadly;

// The surface size is used by the fixture's surface, by the full-size pictures and as the clip
// size of every draw, so each case covers all 480 x 800 = 384,000 pixels.
constexpr Size kSurface{480, 800};

// The bitmap is filled row by row with one call to pixel(x, y) per position. For example, Size{24,
// 24} makes 576 calls.
std::shared_ptr<Picture> make_picture(Size size, std::uint16_t (*pixel)(int, int)) {
    auto picture = std::make_shared<Picture>();
    picture->bitmap = std::make_shared<Bitmap>(size.width, size.height);
    picture->width = size.width;
    picture->height = size.height;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) picture->bitmap->row(y)[x] = pixel(x, y);
    return picture;
}

// A picture with opaque, translucent and keyed pixels in irregular runs.
std::uint16_t mixed_pixel(int x, int y) {
    // The hash mixes both coordinates so that the three kinds of pixel fall in uneven runs. For
    // example, x=1, y=0 gives h = 7 + 0 + 0 = 7, and 7 % 3 = 1 chooses the translucent case.
    const unsigned h = static_cast<unsigned>(x * 7 + y * 13 + (x * y) % 11);
    switch (h % 3) {
        case 0: return static_cast<std::uint16_t>(((x * 31 + y) & 0xFFDF) | kOpaqueBit);
        case 1: return static_cast<std::uint16_t>((x + y * 5) & 0x39C7);  // translucent, pre-scaled
        default: return kColorKey;
    }
}

// The value rises by 64 per column and by 1 per row, with kOpaqueBit set. For example, (1, 2)
// gives 66 | kOpaqueBit.
std::uint16_t gradient_pixel(int x, int y) { return static_cast<std::uint16_t>((x * 64 + y) | kOpaqueBit); }

// Holds the surface and every picture, built once and shared by all cases through fixture().
struct Fixture {
    RenderSurface surface{kSurface};
    PictureRef full = PictureRef::whole(make_picture(kSurface, mixed_pixel));
    // The mask value repeats 0 to 31 along diagonals. For example, (40, 3) gives 43 % 32 = 11.
    PictureRef mask = PictureRef::whole(make_picture(kSurface, [](int x, int y) {
        return static_cast<std::uint16_t>((x + y) % 32);
    }));
    PictureRef stretched;

    Fixture() {
        // A 24 x 24 button face with a one-pixel band on both axes, drawn at scale 1.
        stretched = PictureRef::whole(make_picture(Size{24, 24}, gradient_pixel), 1);
        stretched.b = Point{22, 22};
        stretched.c = Point{24, 24};
    }
};

// The static is built on the first call, and every case makes that call before its timed loop, so
// filling the pictures is never timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_memcpy(benchmark::State& state) {
    Fixture& f = fixture();
    // The baseline copies exactly the bytes of the whole surface bitmap, the same surface the
    // draws fill.
    const std::size_t bytes = f.surface.bitmap().size_bytes();
    std::vector<unsigned char> from(bytes, 1);
    for (auto _ : state) {
        // One copy from row(0) spans all bytes, so this depends on the rows lying one after
        // another from row(0).
        std::memcpy(f.surface.bitmap().row(0), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}

// The blender is made once before the loop and owned here for the whole run. Each iteration draws
// the picture at the origin, clipped to the full surface.
void draw_with(benchmark::State& state, const PictureRef& ref, std::unique_ptr<RowBlender> blender) {
    Fixture& f = fixture();
    for (auto _ : state) {
        draw(ref, f.surface, Point{}, kSurface, blender.get());
        benchmark::ClobberMemory();
    }
}

void BM_plain_copy(benchmark::State& state) { draw_with(state, fixture().full, plain_copy_blender()); }
void BM_color_key(benchmark::State& state) { draw_with(state, fixture().full, color_key_blender()); }
void BM_translucent_half(benchmark::State& state) { draw_with(state, fixture().full, translucent_blender(2)); }
// The mask blender gets both pictures from the same fixture, so all three pictures are the same
// 480 x 800 size.
void BM_mask(benchmark::State& state) { draw_with(state, fixture().full, mask_blender(fixture().full, fixture().mask)); }
void BM_stretched_band_scale1(benchmark::State& state) { draw_with(state, fixture().stretched, plain_copy_blender()); }

BENCHMARK(BM_memcpy);
BENCHMARK(BM_plain_copy);
BENCHMARK(BM_color_key);
BENCHMARK(BM_translucent_half);
BENCHMARK(BM_mask);
BENCHMARK(BM_stretched_band_scale1);

// Keeps each run's time per iteration for the ratios.

}  // namespace

int main(int argc, char** argv) {
    // Each case is paired with BM_memcpy from the same run. The strings must match the names
    // registered above.
    return bench::run_with_ratios(argc, argv,
                                  {{"BM_plain_copy", "BM_memcpy", 1.5},
                                   {"BM_color_key", "BM_memcpy", 4.0},
                                   {"BM_translucent_half", "BM_memcpy", 4.0},
                                   {"BM_mask", "BM_memcpy", 6.0},
                                   {"BM_stretched_band_scale1", "BM_memcpy", 4.0}});
}
