// Colours and RGB565 pixels.
//
// In pictures kOpaqueBit (the lowest green bit) marks an opaque pixel; a pixel without
// it is translucent and already scaled for blending. kColorKey (magenta) is never drawn
// by the keying blenders. Every RGB565 mask of the skin engine is named here.
#pragma once

#include <cstdint>

namespace threadly {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr std::uint16_t kColorKey = 0xF81F;
inline constexpr std::uint16_t kOpaqueBit = 0x0020;

// The channels of a pixel: red in bits 15-11, green in 10-5, blue in 4-0.
inline constexpr std::uint16_t kRedMask = 0xF800;
inline constexpr std::uint16_t kGreenMask = 0x07E0;
inline constexpr std::uint16_t kBlueMask = 0x001F;
inline constexpr int kRedShift = 11;
inline constexpr int kGreenShift = 5;

constexpr std::uint32_t red_of(std::uint16_t p) { return (p & kRedMask) >> kRedShift; }        // 0..31
constexpr std::uint32_t green_of(std::uint16_t p) { return (p & kGreenMask) >> kGreenShift; }  // 0..63
constexpr std::uint32_t blue_of(std::uint16_t p) { return p & kBlueMask; }                     // 0..31
constexpr std::uint16_t pack_channels(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint16_t>((r << kRedShift) | (g << kGreenShift) | b);
}

// A whole pixel halved or quartered by one shift: these masks first clear the low bits
// of each channel that the shift would carry into the channel below.
inline constexpr std::uint16_t kHalfMask = 0xF7DF;
inline constexpr std::uint16_t kQuarterMask = 0xE79F;

// A pixel spread over 32 bits, (p | p << 16) & kSpreadMask, puts green in the upper
// half and red and blue in the lower with free bits above each channel, so one
// multiply by a weight of 0..32 scales all three.
inline constexpr std::uint32_t kSpreadMask = 0x07E0F81F;
constexpr std::uint32_t spread_pixel(std::uint16_t p) { return (p | (std::uint32_t{p} << 16)) & kSpreadMask; }
// The pixel of a spread word whose free bits are clear.
constexpr std::uint16_t join_pixel(std::uint32_t spread) { return static_cast<std::uint16_t>(spread | (spread >> 16)); }

// The "alpha" and "cache_alpha" that mean none was given: the element draws opaque.
inline constexpr std::uint32_t kNoAlpha = 0xFFFFFFFF;

// Alpha plays no part in a fill.
constexpr std::uint16_t to_pixel(Color c) {
    return pack_channels(c.r >> 3u, c.g >> 2u, c.b >> 3u);
}

// The nearest 8-bit colour of a pixel (channels widened by repeating their top bits).
constexpr Color from_pixel(std::uint16_t p) {
    const unsigned r = red_of(p), g = green_of(p), b = blue_of(p);
    return Color{static_cast<std::uint8_t>((r << 3) | (r >> 2)), static_cast<std::uint8_t>((g << 2) | (g >> 4)),
                 static_cast<std::uint8_t>((b << 3) | (b >> 2)), 255};
}

}  // namespace threadly
