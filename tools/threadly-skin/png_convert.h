// PNG pictures in and out, and their conversion to the 16-bit pictures of a skin.
#pragma once

#include "skin/draw/bitmap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace threadly {

struct RgbaImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel, rows top first
};

// False (with the reason in error) when the file is not a readable PNG or is larger
// than kMaxPictureSide either way.
bool read_png(const std::string& file, RgbaImage& image, std::string& error);
// The reason given for a picture larger than a skin can use.
std::string picture_too_large(std::int64_t width, std::int64_t height);
// The picture as an RGB PNG.
bool write_png(const std::string& file, const Bitmap& bitmap);
// Width and height from a PNG's header, whatever they are.
bool png_size(const std::string& file, std::int32_t& width, std::int32_t& height);

// Which translucent blender the picture's partly transparent pixels are scaled for
// (the fraction of the background it adds: 1/4, 1/2 or 3/4).
enum class Translucency { Quarter = 1, Half = 2, ThreeQuarters = 3 };

// Opaque pixels carry bit 0x0020; fully transparent ones become the key 0xF81F; partly
// transparent ones become translucent pixels: the colour scaled by its alpha, at most
// by what the blender leaves for it, without bit 0x0020.
std::unique_ptr<Bitmap> to_565(const RgbaImage& image, Translucency translucency);
// The colours with every pixel opaque, for drawing through a mask.
std::unique_ptr<Bitmap> to_565_opaque(const RgbaImage& image);
// The mask for the mask blender: alpha in the blue channel (shown as grey).
std::unique_ptr<Bitmap> to_565_mask(const RgbaImage& image);

}  // namespace threadly
