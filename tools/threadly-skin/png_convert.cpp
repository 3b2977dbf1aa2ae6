/*
 * Converts between PNG files and the 16-bit 565 bitmaps of a skin. read_png decodes a file into
 * 8-bit RGBA rows and refuses oversized pictures before it allocates room for the pixels, while
 * png_size reads only the header. The to_565 family packs those rows into Bitmaps in three ways:
 * with colour key and translucency, with every pixel opaque, or as an alpha mask. write_png goes
 * the other way, turning a Bitmap into an RGB PNG with no alpha.
 */
#include "tools/threadly-skin/png_convert.h"

#include "skin/draw/color.h"
#include "skin/draw/picture.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace threadly {
namespace {

// Channels scaled to 5 or 6 bits by rounding down, as a 565 pixel.
std::uint16_t pack(unsigned r, unsigned g, unsigned b) {
    // Keeps the top 5, 6 and 5 bits of red, green and blue. For example 255,255,255 packs to
    // 0xF800|0x07E0|0x001F = 0xFFFF. The lowest green bit, 0x0020, is the one later set or cleared
    // as kOpaqueBit.
    return static_cast<std::uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

}  // namespace

std::string picture_too_large(std::int64_t width, std::int64_t height) {
    return "the picture is " + std::to_string(width) + "x" + std::to_string(height) + ", larger than the " +
           std::to_string(kMaxPictureSide) + "x" + std::to_string(kMaxPictureSide) + " a skin can use";
}

bool read_png(const std::string& file, RgbaImage& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Only the header is read at this point, so width and height are known before any pixel memory
    // is set aside.
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        error = image.message;
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE is taken, because that size is width*height*4
    // only for RGBA.
    image.format = PNG_FORMAT_RGBA;
    // The header alone can promise gigabytes: refuse before making room for them.
    if (image.width > static_cast<png_uint_32>(kMaxPictureSide) ||
        image.height > static_cast<png_uint_32>(kMaxPictureSide)) {
        error = picture_too_large(static_cast<std::int64_t>(image.width), static_cast<std::int64_t>(image.height));
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<std::int32_t>(image.width);
    out.height = static_cast<std::int32_t>(image.height);
    out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
    // The row stride of 0 asks for packed rows, which matches the buffer size and the indexing
    // used by the to_565 functions.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool png_size(const std::string& file, std::int32_t& width, std::int32_t& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // No size limit is applied here, so the compiler can report an oversized picture with its real
    // dimensions.
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    width = static_cast<std::int32_t>(image.width);
    height = static_cast<std::int32_t>(image.height);
    png_image_free(&image);
    return true;
}

bool write_png(const std::string& file, const Bitmap& bitmap) {
    // Alpha is dropped: each 565 pixel becomes three bytes through from_pixel.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(bitmap.width()) * bitmap.height() * 3);
    std::size_t i = 0;
    for (std::int32_t y = 0; y < bitmap.height(); ++y) {
        for (std::int32_t x = 0; x < bitmap.width(); ++x) {
            const Color c = from_pixel(bitmap.pixel(x, y));
            rgb[i++] = c.r;
            rgb[i++] = c.g;
            rgb[i++] = c.b;
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width());
    image.height = static_cast<png_uint_32>(bitmap.height());
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

std::unique_ptr<Bitmap> to_565(const RgbaImage& image, Translucency translucency) {
    auto bitmap = std::make_unique<Bitmap>(image.width, image.height);
    // The share of the colour a translucent pixel can carry: what the blender does
    // not take from the background.
    const unsigned keep = 255u * (4u - static_cast<unsigned>(translucency)) / 4u;
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint16_t* row = bitmap->row(y);
        for (std::int32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
            const unsigned alpha = p[3];
            if (alpha == 255) {
                // Setting the opaque bit keeps an opaque magenta (0xF81F packed) apart from the
                // key, because it becomes 0xF83F.
                row[x] = static_cast<std::uint16_t>(pack(p[0], p[1], p[2]) | kOpaqueBit);
            } else if (alpha == 0) {
                row[x] = kColorKey;
            } else {
                // For example, with Half and alpha 200 the weight is min(200,127) = 127, so red
                // 255 becomes 127, which packs to 0x7800.
                const unsigned weight = std::min(alpha, keep);
                const std::uint16_t scaled = pack(p[0] * weight / 255, p[1] * weight / 255, p[2] * weight / 255);
                // Clearing bit 0x0020 is what marks the pixel as translucent rather than opaque.
                row[x] = static_cast<std::uint16_t>(scaled & ~kOpaqueBit);
            }
        }
    }
    return bitmap;
}

std::unique_ptr<Bitmap> to_565_opaque(const RgbaImage& image) {
    auto bitmap = std::make_unique<Bitmap>(image.width, image.height);
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
            // Alpha is ignored here; to_565_mask carries it in a separate picture.
            bitmap->row(y)[x] = static_cast<std::uint16_t>(pack(p[0], p[1], p[2]) | kOpaqueBit);
        }
    }
    return bitmap;
}

std::unique_ptr<Bitmap> to_565_mask(const RgbaImage& image) {
    auto bitmap = std::make_unique<Bitmap>(image.width, image.height);
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            const unsigned alpha = image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3];
            // Alpha is spread as grey over all three channels, so 128 gives 0x8410, and 0x8430
            // once the opaque bit is set.
            bitmap->row(y)[x] = static_cast<std::uint16_t>(pack(alpha, alpha, alpha) | kOpaqueBit);
        }
    }
    return bitmap;
}

}  // namespace threadly
