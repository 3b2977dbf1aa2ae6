// Pictures loaded from 16-bit bitmap files, and references to a part of one.
#pragma once

#include "skin/draw/bitmap.h"
#include "skin/draw/geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace threadly {

// The widest and tallest picture a skin can use. A file whose header promises more is
// refused before anything is allocated for it.
inline constexpr std::int32_t kMaxPictureSide = 4096;

// A loaded file. Shared by every skin and element that shows it.
struct Picture {
    std::u16string name;
    std::shared_ptr<Bitmap> bitmap;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Set on a density variant ("name@2x", "name@4x": the same picture drawn 2^s times
    // larger): the design-density picture it stands for, so that a part can go back to
    // pixel replication when its partner (a mask) has no variant.
    std::shared_ptr<const Picture> base;

    bool empty() const { return width == 0 || height == 0; }
};

// A part of a picture: the rectangle from a (inclusive) to d (exclusive), on each axis
// [a, b) the head, [b, c) the stretch band, [c, d) the tail. The points are in screen
// pixels, already multiplied by 2^scale; the picture is drawn with each pixel
// replicated 2^scale times. A density variant is drawn pixel for pixel (scale 0).
struct PictureRef {
    Point a, b, c, d;
    std::shared_ptr<const Picture> picture;
    std::uint32_t scale = 0;
    std::uint8_t flag = 0;

    bool empty() const { return !picture || picture->empty(); }
    // d - a; (0, 0) for an empty reference.
    Size natural_size() const { return empty() ? Size{} : Size{d.x - a.x, d.y - a.y}; }
    // Points inside the picture and in order on both axes.
    bool well_formed() const;

    // The whole picture, without stretch band, at the scale shift.
    static PictureRef whole(std::shared_ptr<const Picture> picture, std::uint32_t scale = 0);
    // The same part drawn from the design-density picture, each pixel replicated
    // 2^scale times; a part that is not from a density variant comes back as it is.
    PictureRef replicated(std::uint32_t scale_shift) const;
};

// "name@2x" for scale shift 1, "name@4x" for 2: the file name of a picture's density
// variant; empty for scale shift 0.
std::u16string density_variant_name(std::u16string_view name, std::uint32_t scale);

// Loads path + ".bmp" (a program path, see expand_path). Any failure gives an empty
// picture and one log line; never a null pointer.
std::shared_ptr<Picture> load_565(const std::u16string& path);
// The same for a host file name given in full; log_name names it in the log line.
std::shared_ptr<Picture> load_565_file(const std::string& host_file, std::u16string_view log_name);
// The same for the bytes of a file already in memory.
std::shared_ptr<Picture> load_565_bytes(const unsigned char* data, std::size_t size, std::u16string_view log_name);

// Writes a 16-bit bit-field bitmap file, bottom row first. False on any failure.
// The bitmap as the bytes of a 16-bit bit-field BMP file (what save_bmp writes).
void encode_bmp(const Bitmap& bitmap, std::vector<unsigned char>& out);
bool save_bmp(const Bitmap& bitmap, const std::u16string& file);
bool save_bmp_file(const Bitmap& bitmap, const std::string& host_file);

}  // namespace threadly
