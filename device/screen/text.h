// The device's own text (bars, edit controls, input panel): one face chosen by
// fontconfig, glyphs rendered by FreeType and blended into RGB565 frames.
#pragma once

#include "device/screen/screen.h"

#include <cstdint>
#include <string_view>

namespace device {

inline constexpr std::uint16_t rgb565(std::uint32_t rgb) {
    return std::uint16_t(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F));
}

void fill_rect(Frame& frame, const Rect& rect, std::uint16_t color);

// Text in one line; pixel_size is the em height in pixels. Returns the advance.
int draw_text(Frame& frame, int x, int baseline, std::u16string_view text, int pixel_size, std::uint16_t color,
              const Rect& clip);
int text_width(std::u16string_view text, int pixel_size);
int text_advance(char16_t unit, int pixel_size);
int text_ascent(int pixel_size);
int text_line_height(int pixel_size);

}  // namespace device
