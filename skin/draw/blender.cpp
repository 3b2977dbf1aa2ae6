// Fast paths, by the operation they serve. Everything else takes the general path:
// the family's pixel rule per destination pixel at source index (start + k) >> scale
// (replicate), or at a 10-bit fixed-point step (copy_step).
//
//   operation                        case                          path                          where
//   plain copy                       scale 0                       memcpy of the run             replicate
//   plain copy                       band of one source pixel      fill_n of that pixel          band
//   colour key, opaque only,         scale 0                       branch-free rule in a         replicate
//     translucent 1/4 1/2 3/4,                                       straight loop (vectorises)
//     tint, fade
//   mask                             scale 0                       mask_run_avx2 (16 a step) or  MaskRule::Bound::run
//                                                                    mask_run_sse2 (8), chosen
//                                                                    at run time
//   mask                             row outside the source        plain copy                    valid() false
//   any family                       band of one source pixel      one source value, no index    band
//   stretch band (wrap-around)       any band                      whole runs of replicate,      band
//                                                                    no per-pixel modulo
//   head + band + tail of one row    every row                     one virtual call per row      blend_row

#include "skin/draw/blender.h"

#include "skin/draw/color.h"
#include "skin/draw/picture.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace threadly {
namespace {

using u16 = std::uint16_t;

// Each rule maps (source, destination, source index) to the new destination pixel,
// written without branches so the row loops vectorize. bind() gives the rule for one
// source row; valid() false sends the row through a plain copy.
struct PlainRule {
    static constexpr bool kPlain = true;
    static constexpr bool valid() { return true; }
    const PlainRule& bind(const u16*) const { return *this; }
    u16 operator()(u16 s, u16, std::int32_t) const { return s; }
};

struct KeyRule {
    static constexpr bool kPlain = false;
    static constexpr bool valid() { return true; }
    const KeyRule& bind(const u16*) const { return *this; }
    u16 operator()(u16 s, u16 t, std::int32_t) const { return s == kColorKey ? t : s; }
};

struct OpaqueRule {
    static constexpr bool kPlain = false;
    static constexpr bool valid() { return true; }
    const OpaqueRule& bind(const u16*) const { return *this; }
    u16 operator()(u16 s, u16 t, std::int32_t) const { return (((s & kOpaqueBit) != 0) & (s != kColorKey)) ? s : t; }
};

struct QuarterRule {
    static constexpr bool kPlain = false;
    static constexpr bool valid() { return true; }
    const QuarterRule& bind(const u16*) const { return *this; }
    u16 operator()(u16 s, u16 t, std::int32_t) const {
        const u16 blended = static_cast<u16>(s + ((t & kQuarterMask) >> 2));
        const u16 drawn = (s & kOpaqueBit) ? s : blended;
        return s == kColorKey ? t : drawn;
    }
};

struct HalfRule {
    static constexpr bool kPlain = false;
    static constexpr bool valid() { return true; }
    const HalfRule& bind(const u16*) const { return *this; }
    u16 operator()(u16 s, u16 t, std::int32_t) const {
        const u16 blended = static_cast<u16>(s + ((t & kHalfMask) >> 1));
        const u16 drawn = (s & kOpaqueBit) ? s : blended;
        return s == kColorKey ? t : drawn;
    }
};

struct ThreeQuarterRule {
    static constexpr bool kPlain = false;
    static constexpr bool valid() { return true; }
    const ThreeQuarterRule& bind(const u16*) const { return *this; }
    u16 operator()(u16 s, u16 t, std::int32_t) const {
        const unsigned u = (t & kHalfMask) >> 1;
        const u16 blended = static_cast<u16>(s + u + ((u & kHalfMask) >> 1));
        const u16 drawn = (s & kOpaqueBit) ? s : blended;
        return s == kColorKey ? t : drawn;
    }
};

struct TintRule {
    static constexpr bool kPlain = false;
    static constexpr bool valid() { return true; }
    std::uint32_t red, green, blue;
    const TintRule& bind(const u16*) const { return *this; }
    u16 operator()(u16 s, u16 t, std::int32_t) const {
        const u16 tinted = pack_channels((red_of(s) * red) >> 8, (green_of(s) * green) >> 8, (blue_of(s) * blue) >> 8);
        return s == kColorKey ? t : tinted;
    }
};

struct FadeRule {
    static constexpr bool kPlain = false;
    static constexpr bool valid() { return true; }
    std::uint32_t level;
    const FadeRule& bind(const u16*) const { return *this; }
    u16 operator()(u16 s, u16, std::int32_t) const {
        return pack_channels((red_of(s) * level) >> 4, (green_of(s) * level) >> 4, (blue_of(s) * level) >> 4);
    }
};

// The mask rule for one pixel: each channel moves from the target toward the source
// by |s - t| x a / 32, truncated toward zero; weight 0 keeps the target, 31 takes the
// source. Channels and weights are at most 31, so every product fits 16 bits; it is
// written without branches so that runs of it vectorise.
inline u16 mask_pixel(u16 s, u16 t, u16 weight) {
    const std::int16_t a = static_cast<std::int16_t>(weight & kBlueMask);
    auto mix = [a](std::int16_t sc, std::int16_t tc) {
        std::int16_t p = static_cast<std::int16_t>((sc - tc) * a);
        p = static_cast<std::int16_t>(p + ((p >> 15) & 31));  // round negative steps toward zero
        return static_cast<u16>(tc + (p >> 5));
    };
    constexpr int kGreenHigh = kGreenShift + 1;  // green's upper five bits, above the opaque bit
    const u16 r = mix(static_cast<std::int16_t>(s >> kRedShift), static_cast<std::int16_t>(t >> kRedShift));
    const u16 g = mix(static_cast<std::int16_t>((s & kGreenMask) >> kGreenHigh),
                      static_cast<std::int16_t>((t & kGreenMask) >> kGreenHigh));
    const u16 b = mix(static_cast<std::int16_t>(s & kBlueMask), static_cast<std::int16_t>(t & kBlueMask));
    const u16 mixed = static_cast<u16>((r << kRedShift) | (g << kGreenHigh) | kOpaqueBit | b);
    const u16 full = a == 31 ? s : mixed;
    return a == 0 ? t : full;
}

#if defined(__x86_64__)
// Whole runs of the mask rule, 16 (AVX2) or 8 (SSE2) pixels a step, bit-exact with
// mask_pixel. Per channel, trunc(d * a / 32) is sign(d) * (|d| * a >> 5), and
// |d| * a >> 5 is the high half of |d| times a << 11: one unsigned multiply, no
// rounding fix-up.
//
// Red and blue share one multiply: in x & kRedBlue the high byte holds red << 3 and the
// low byte blue, so bytewise saturating differences give the steps up and down, and the
// high half of (|dr| << 11 | |db|) * (a << 11) is 64 |dr| a + (|db| a >> 5), whose bits
// 11..15 and 0..4 are the two channel steps in place. Added and taken off bytewise, they
// stay inside their channels. Green (its upper five bits) is worked in place at bits
// 6..10. The mixed pixel starts from the target with the opaque bit set unless the weight
// is 0, where all steps are 0 and it is the target itself; weight 31 takes the source.
constexpr u16 kGreenHighMask = kGreenMask & ~kOpaqueBit;
constexpr u16 kRedBlue = kRedMask | kBlueMask;

__attribute__((target("avx2"))) void mask_run_avx2(u16* dst, const u16* src, const u16* weights, std::int32_t n) {
    const __m256i red_blue = _mm256_set1_epi16(static_cast<short>(kRedBlue));
    const __m256i green = _mm256_set1_epi16(static_cast<short>(kGreenHighMask));
    const __m256i opaque = _mm256_set1_epi16(kOpaqueBit);
    const __m256i full_weight = _mm256_set1_epi16(static_cast<short>(kBlueMask << 11));
    std::int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + k));
        // The shift drops the mask's bits above blue.
        const __m256i a11 = _mm256_slli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + k)), 11);

        const __m256i s_rb = _mm256_and_si256(s, red_blue);
        const __m256i t_rb = _mm256_and_si256(t, red_blue);
        const __m256i up = _mm256_and_si256(_mm256_mulhi_epu16(_mm256_subs_epu8(s_rb, t_rb), a11), red_blue);
        const __m256i down = _mm256_and_si256(_mm256_mulhi_epu16(_mm256_subs_epu8(t_rb, s_rb), a11), red_blue);

        const __m256i tg = _mm256_and_si256(t, green);
        const __m256i dg = _mm256_sub_epi16(_mm256_and_si256(s, green), tg);
        const __m256i qg =
            _mm256_sign_epi16(_mm256_and_si256(_mm256_mulhi_epu16(_mm256_abs_epi16(dg), a11), green), dg);

        const __m256i base = _mm256_add_epi16(_mm256_or_si256(t, _mm256_min_epu16(a11, opaque)), qg);
        const __m256i mixed = _mm256_sub_epi8(_mm256_add_epi8(base, up), down);
        const __m256i out = _mm256_blendv_epi8(mixed, s, _mm256_cmpeq_epi16(a11, full_weight));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), out);
    }
    for (; k < n; ++k) dst[k] = mask_pixel(src[k], dst[k], weights[k]);
}

// The same steps in SSE2, which has neither abs nor sign of words: green's step is
// taken up and down like red's and blue's.
void mask_run_sse2(u16* dst, const u16* src, const u16* weights, std::int32_t n) {
    const __m128i red_blue = _mm_set1_epi16(static_cast<short>(kRedBlue));
    const __m128i green = _mm_set1_epi16(static_cast<short>(kGreenHighMask));
    const __m128i opaque = _mm_set1_epi16(kOpaqueBit);
    const __m128i full_weight = _mm_set1_epi16(static_cast<short>(kBlueMask << 11));
    std::int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
        const __m128i a11 = _mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k)), 11);

        const __m128i s_rb = _mm_and_si128(s, red_blue);
        const __m128i t_rb = _mm_and_si128(t, red_blue);
        const __m128i up = _mm_and_si128(_mm_mulhi_epu16(_mm_subs_epu8(s_rb, t_rb), a11), red_blue);
        const __m128i down = _mm_and_si128(_mm_mulhi_epu16(_mm_subs_epu8(t_rb, s_rb), a11), red_blue);

        const __m128i sg = _mm_and_si128(s, green);
        const __m128i tg = _mm_and_si128(t, green);
        const __m128i up_g = _mm_and_si128(_mm_mulhi_epu16(_mm_subs_epu16(sg, tg), a11), green);
        const __m128i down_g = _mm_and_si128(_mm_mulhi_epu16(_mm_subs_epu16(tg, sg), a11), green);

        // SSE2 has no unsigned word minimum: a is 0 exactly when a << 11 is.
        const __m128i nonzero = _mm_andnot_si128(_mm_cmpeq_epi16(a11, _mm_setzero_si128()), opaque);
        const __m128i base = _mm_sub_epi16(_mm_add_epi16(_mm_or_si128(t, nonzero), up_g), down_g);
        const __m128i mixed = _mm_sub_epi8(_mm_add_epi8(base, up), down);
        const __m128i full = _mm_cmpeq_epi16(a11, full_weight);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                         _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, mixed)));
    }
    for (; k < n; ++k) dst[k] = mask_pixel(src[k], dst[k], weights[k]);
}
#endif

void mask_run_scalar(u16* dst, const u16* src, const u16* weights, std::int32_t n) {
    for (std::int32_t k = 0; k < n; ++k) dst[k] = mask_pixel(src[k], dst[k], weights[k]);
}

using MaskRun = void (*)(u16*, const u16*, const u16*, std::int32_t);

// The widest build this machine runs, chosen once per blender.
MaskRun best_mask_run() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") ? mask_run_avx2 : mask_run_sse2;
#else
    return mask_run_scalar;
#endif
}

struct MaskRule {
    static constexpr bool kPlain = false;
    // The source picture and the mask picture; a source pixel at (x, y) takes its
    // weight from the mask at (x + dx, y + dy).
    std::shared_ptr<const Bitmap> source;
    std::shared_ptr<const Bitmap> mask;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    MaskRun run_fn = best_mask_run();

    struct Bound {
        const u16* weights;  // null: the row is not the source picture's, copy it plainly
        std::int32_t x;      // mask column of source index 0
        MaskRun run_fn;
        bool valid() const { return weights != nullptr; }
        u16 operator()(u16 s, u16 t, std::int32_t i) const { return mask_pixel(s, t, weights[x + i]); }
        // The run at scale 0 in one call.
        void run(u16* dst, const u16* src, std::int32_t n, std::int32_t start) const {
            run_fn(dst, src, weights + x + start, n);
        }
    };

    // One division per row finds where in the source picture the row lies.
    Bound bind(const u16* p) const {
        const u16* base = source->row(0);
        const std::ptrdiff_t offset = p - base;
        const std::ptrdiff_t stride = source->stride_pixels();
        if (offset < 0 || stride == 0 || offset >= stride * source->height()) return Bound{nullptr, 0, run_fn};
        const std::int32_t y = static_cast<std::int32_t>(offset / stride) + dy;
        const std::int32_t x = static_cast<std::int32_t>(offset % stride) + dx;
        if (y < 0 || y >= mask->height()) return Bound{nullptr, 0, run_fn};
        return Bound{mask->row(y), x, run_fn};
    }
};

template <class Rule>
class RuleBlender final : public RowBlender {
    template <class>
    friend class RuleBlender;

public:
    explicit RuleBlender(Rule rule) : rule_(std::move(rule)) {}

    void copy(u16* dst, const u16* src, std::int32_t n) const override {
        replicate(rule_.bind(src), dst, src, n, 0, 0);
    }

    void copy_step(u16* dst, const u16* src, std::int32_t n, std::uint32_t acc, std::uint32_t step) const override {
        const auto& r = rule_.bind(src);
        if (!r.valid()) return RuleBlender<PlainRule>(PlainRule{}).copy_step(dst, src, n, acc, step);
        for (std::int32_t k = 0; k < n; ++k, acc += step) {
            const std::int32_t i = static_cast<std::int32_t>(acc >> 10);
            dst[k] = r(src[i], dst[k], i);
        }
    }

    void copy_replicate(u16* dst, const u16* src_row, std::int32_t n, std::int32_t start,
                        std::uint32_t scale) const override {
        replicate(rule_.bind(src_row), dst, src_row, n, start, scale);
    }

    void copy_band(u16* dst, const u16* src_row, std::int32_t n, std::int32_t band_start, std::int32_t band_len,
                   std::int32_t phase, std::uint32_t scale) const override {
        band(rule_.bind(src_row), dst, src_row, n, band_start, band_len, phase, scale);
    }

    void blend_row(u16* dst, const u16* src_row, const RowSpans& spans, std::uint32_t scale) const override {
        const auto& r = rule_.bind(src_row);
        replicate(r, dst, src_row, spans.head_n, spans.head_u, scale);
        dst += spans.head_n;
        band(r, dst, src_row, spans.band_n, spans.band_start, spans.band_len, spans.band_phase, scale);
        dst += spans.band_n;
        replicate(r, dst, src_row, spans.tail_n, spans.tail_u, scale);
    }

    std::unique_ptr<RowBlender> clone() const override { return std::make_unique<RuleBlender>(rule_); }

private:
    template <class Bound>
    static void replicate(const Bound& r, u16* dst, const u16* src_row, std::int32_t n, std::int32_t start,
                          std::uint32_t scale) {
        if (n <= 0) return;
        if (!r.valid()) return RuleBlender<PlainRule>::replicate(PlainRule{}, dst, src_row, n, start, scale);
        if (scale == 0) {
            const u16* src = src_row + start;
            if constexpr (Rule::kPlain) {
                std::memcpy(dst, src, static_cast<std::size_t>(n) * 2);
            } else if constexpr (requires { r.run(dst, src, n, start); }) {
                r.run(dst, src, n, start);
            } else {
                for (std::int32_t k = 0; k < n; ++k) dst[k] = r(src[k], dst[k], start + k);
            }
            return;
        }
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t i = (start + k) >> scale;
            dst[k] = r(src_row[i], dst[k], i);
        }
    }

    template <class Bound>
    static void band(const Bound& r, u16* dst, const u16* src_row, std::int32_t n, std::int32_t band_start,
                     std::int32_t band_len, std::int32_t phase, std::uint32_t scale) {
        if (n <= 0 || band_len <= 0) return;
        if (!r.valid()) return RuleBlender<PlainRule>::band(PlainRule{}, dst, src_row, n, band_start, band_len, phase, scale);
        const std::int32_t first = band_start >> scale;
        if (first == (band_start + band_len - 1) >> scale) {
            // A band of one source pixel is a run of one value.
            const u16 s = src_row[first];
            if constexpr (Rule::kPlain) {
                std::fill_n(dst, n, s);
            } else {
                for (std::int32_t k = 0; k < n; ++k) dst[k] = r(s, dst[k], first);
            }
            return;
        }
        std::int32_t u = phase % band_len;
        while (n > 0) {
            const std::int32_t run = std::min(n, band_len - u);
            replicate(r, dst, src_row, run, band_start + u, scale);
            dst += run;
            n -= run;
            u = 0;
        }
    }

    Rule rule_;
};

template <class Rule>
std::unique_ptr<RowBlender> make(Rule rule = {}) {
    return std::make_unique<RuleBlender<Rule>>(std::move(rule));
}

}  // namespace

std::unique_ptr<RowBlender> plain_copy_blender() { return make<PlainRule>(); }
std::unique_ptr<RowBlender> color_key_blender() { return make<KeyRule>(); }
std::unique_ptr<RowBlender> opaque_only_blender() { return make<OpaqueRule>(); }

std::unique_ptr<RowBlender> translucent_blender(int quarters) {
    switch (quarters) {
        case 1: return make<QuarterRule>();
        case 2: return make<HalfRule>();
        default: return make<ThreeQuarterRule>();
    }
}

int constant_alpha_level(std::uint32_t alpha) { return static_cast<int>(std::min<std::uint32_t>(alpha / 64, 4)); }

std::unique_ptr<RowBlender> constant_alpha_blender(std::uint32_t alpha) {
    switch (constant_alpha_level(alpha)) {
        case 0: return color_key_blender();
        case 1: return translucent_blender(1);
        case 2: return translucent_blender(2);
        case 3: return translucent_blender(3);
        default: return opaque_only_blender();
    }
}

std::unique_ptr<RowBlender> tint_blender(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return make(TintRule{std::min(red, 256u), std::min(green, 256u), std::min(blue, 256u)});
}

std::unique_ptr<RowBlender> fade_level_blender(int level) {
    return make(FadeRule{static_cast<std::uint32_t>(std::clamp(level, 0, 16))});
}

std::unique_ptr<RowBlender> fade_blender(std::uint32_t value) {
    return fade_level_blender(static_cast<int>(std::min<std::uint64_t>((std::uint64_t{value} + 8) / 16, 16)));
}

std::unique_ptr<RowBlender> mask_blender(const PictureRef& source, const PictureRef& mask) {
    if (!source.well_formed() || !mask.well_formed()) return nullptr;
    if (source.natural_size() != mask.natural_size() || source.scale != mask.scale) return nullptr;
    MaskRule rule;
    rule.source = source.picture->bitmap;
    rule.mask = mask.picture->bitmap;
    rule.dx = (mask.a.x >> mask.scale) - (source.a.x >> source.scale);
    rule.dy = (mask.a.y >> mask.scale) - (source.a.y >> source.scale);
    return make(std::move(rule));
}

bool mask_run_with(MaskRunPath path, std::uint16_t* dst, const std::uint16_t* src, const std::uint16_t* weights,
                   std::int32_t n) {
    switch (path) {
        case MaskRunPath::scalar: mask_run_scalar(dst, src, weights, n); return true;
#if defined(__x86_64__)
        case MaskRunPath::sse2: mask_run_sse2(dst, src, weights, n); return true;
        case MaskRunPath::avx2:
            if (!__builtin_cpu_supports("avx2")) return false;
            mask_run_avx2(dst, src, weights, n);
            return true;
#endif
        default: return false;
    }
}

}  // namespace threadly
