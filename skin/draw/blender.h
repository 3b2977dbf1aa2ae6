// Row blenders: each family writes whole rows of source pixels onto a destination row
// by one pixel rule. Drawing makes one virtual call per destination row (blend_row);
// replication by the scale shift and band repetition are index arithmetic inside it.
#pragma once

#include "skin/draw/bitmap.h"

#include <cstdint>
#include <memory>

namespace threadly {

struct PictureRef;

// What one destination row takes from its source row, in source coordinates before
// the shift right by the scale: the head run from head_u, then band_n pixels that
// repeat the band [band_start, band_start + band_len) starting band_phase into it,
// then the tail run from tail_u.
struct RowSpans {
    std::int32_t head_u = 0;
    std::int32_t head_n = 0;
    std::int32_t band_start = 0;
    std::int32_t band_len = 0;
    std::int32_t band_phase = 0;
    std::int32_t band_n = 0;
    std::int32_t tail_u = 0;
    std::int32_t tail_n = 0;
};

class RowBlender {
public:
    virtual ~RowBlender() = default;
    // dst[k] from src[k].
    virtual void copy(std::uint16_t* dst, const std::uint16_t* src, std::int32_t n) const = 0;
    // dst[k] from src[acc >> 10], acc advancing by step (10-bit fixed point).
    virtual void copy_step(std::uint16_t* dst, const std::uint16_t* src, std::int32_t n, std::uint32_t acc,
                           std::uint32_t step) const = 0;
    // dst[k] from src_row[(start + k) >> scale]: pixel replication.
    virtual void copy_replicate(std::uint16_t* dst, const std::uint16_t* src_row, std::int32_t n, std::int32_t start,
                                std::uint32_t scale) const = 0;
    // The same, wrapping around inside the band [band_start, band_start + band_len).
    virtual void copy_band(std::uint16_t* dst, const std::uint16_t* src_row, std::int32_t n, std::int32_t band_start,
                           std::int32_t band_len, std::int32_t phase, std::uint32_t scale) const = 0;
    // Head, band and tail of one destination row in one call.
    virtual void blend_row(std::uint16_t* dst, const std::uint16_t* src_row, const RowSpans& spans,
                           std::uint32_t scale) const = 0;
    virtual std::unique_ptr<RowBlender> clone() const = 0;
};

// t = s.
std::unique_ptr<RowBlender> plain_copy_blender();
// t = s unless s is the colour key.
std::unique_ptr<RowBlender> color_key_blender();
// Only opaque pixels (kOpaqueBit set, not the key) are drawn.
std::unique_ptr<RowBlender> opaque_only_blender();
// Translucent pixels get 1/4, 1/2 or 3/4 of the background added (quarters 1..3);
// opaque pixels are copied, the key is skipped.
std::unique_ptr<RowBlender> translucent_blender(int quarters);
// The constant-alpha rule: level alpha / 64 limited to 0..4 selects colour key,
// translucent 1/4, 1/2, 3/4 or opaque only.
int constant_alpha_level(std::uint32_t alpha);
std::unique_ptr<RowBlender> constant_alpha_blender(std::uint32_t alpha);
// Each channel of s times factor / 256 (factors 0..256); the key is skipped.
std::unique_ptr<RowBlender> tint_blender(std::uint32_t red, std::uint32_t green, std::uint32_t blue);
// Level 0 (black) to 16 (unchanged); fade_blender takes a value and uses (value + 8) / 16.
std::unique_ptr<RowBlender> fade_level_blender(int level);
std::unique_ptr<RowBlender> fade_blender(std::uint32_t value);
// Blends the source by the blue channel of a mask picture part of the same natural
// size: 0 keeps the background, 31 copies, between mixes each channel. Null when the
// two parts differ in size or either is not well formed.
std::unique_ptr<RowBlender> mask_blender(const PictureRef& source, const PictureRef& mask);

// The builds of the mask rule over one run (dst[k] from src[k] by weights[k]); a mask
// blender uses the widest this machine runs. mask_run_with is false, and leaves dst
// alone, when this machine or build lacks the one asked for: tests hold every build to
// the same pixels through it.
enum class MaskRunPath { scalar, sse2, avx2 };
bool mask_run_with(MaskRunPath path, std::uint16_t* dst, const std::uint16_t* src, const std::uint16_t* weights,
                   std::int32_t n);

}  // namespace threadly
