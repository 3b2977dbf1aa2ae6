// Colours and RGB565 pixels.
//
// In pictures bit 0x0020 (the lowest green bit) marks an opaque pixel; a pixel without
// it is translucent and already scaled for blending. 0xF81F is the colour key: the
// keying blenders never draw it.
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

// Alpha plays no part in a fill.
constexpr std::uint16_t to_pixel(Color c) {
    return static_cast<std::uint16_t>(((c.r & 0xF8) << 8) | ((c.g & 0xFC) << 3) | (c.b >> 3));
}

// The nearest 8-bit colour of a pixel (channels widened by repeating their top bits).
constexpr Color from_pixel(std::uint16_t p) {
    const unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return Color{static_cast<std::uint8_t>((r << 3) | (r >> 2)), static_cast<std::uint8_t>((g << 2) | (g >> 4)),
                 static_cast<std::uint8_t>((b << 3) | (b >> 2)), 255};
}

}  // namespace threadly
