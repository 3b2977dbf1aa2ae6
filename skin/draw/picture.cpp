/*
 * Loads 16-bit BMP files into Pictures, writes bitmaps back as BMP, and builds and checks
 * PictureRefs. load_565 turns a skin path into a host file name, and load_565_file reads its
 * bytes. load_565_bytes then checks every header field against the file size before allocating a
 * bitmap. Each failure logs and returns a picture with a 0x0 bitmap rather than null. encode_bmp
 * lays out the 70-byte header with the RGB565 channel masks and the rows last to first, and
 * save_bmp_file writes the result to disk.
 */
#include "skin/draw/picture.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "skin/draw/color.h"
#include "skin/file/file_bytes.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace threadly {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// 54 header bytes plus four 4-byte mask words; encode_bmp writes exactly this many bytes before
// the pixels.
constexpr std::uint32_t kSavedDataOffset = 70;  // headers + four colour-mask words

// BMP fields are little-endian.
std::uint16_t read_u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t read_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void put_u16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

std::shared_ptr<Picture> empty_picture(std::u16string_view name) {
    auto picture = std::make_shared<Picture>();
    picture->name = std::u16string(name);
    picture->bitmap = std::make_shared<Bitmap>(0, 0);
    return picture;
}

std::shared_ptr<Picture> damaged(std::u16string_view name) {
    log() << u"load_565 " << name << u" is damaged\n";
    return empty_picture(name);
}

}  // namespace

bool PictureRef::well_formed() const {
    if (empty()) return false;
    auto axis_ok = [this](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t limit) {
        if (!(0 <= a && a <= b && b <= c && c <= d)) return false;
        // The last coordinate, shifted down by scale, must be a real pixel. With width 10 and
        // scale 1, d = 20 passes because (19 >> 1) = 9 < 10, while d = 21 fails. d = 0 is an empty
        // axis and needs no pixel.
        return d == 0 || ((d - 1) >> scale) < limit;
    };
    return scale < 16 && axis_ok(a.x, b.x, c.x, d.x, picture->width) && axis_ok(a.y, b.y, c.y, d.y, picture->height);
}

PictureRef PictureRef::whole(std::shared_ptr<const Picture> picture, std::uint32_t scale) {
    PictureRef ref;
    if (picture) {
        // The reference spans the picture in scaled coordinates, so a width of 10 at scale 2
        // becomes 40.
        const Point end{picture->width << scale, picture->height << scale};
        ref.b = end;  // all head, no band: the natural size draws one to one
        ref.c = end;
        ref.d = end;
    }
    ref.picture = std::move(picture);
    ref.scale = scale;
    return ref;
}

PictureRef PictureRef::replicated(std::uint32_t scale_shift) const {
    // Without a base picture the reference comes back unchanged, its scale included.
    if (!picture || !picture->base) return *this;
    PictureRef ref = *this;
    ref.picture = picture->base;
    ref.scale = scale_shift;
    return ref;
}

std::u16string density_variant_name(std::u16string_view name, std::uint32_t scale) {
    if (scale == 0) return {};
    // Scale 1 gives name@2x and scale 2 gives name@4x; the digits are ASCII, so each char widens
    // to one char16_t unchanged.
    const std::string factor = std::to_string(1u << scale);
    return std::u16string(name) + u"@" + std::u16string(factor.begin(), factor.end()) + u"x";
}

std::shared_ptr<Picture> load_565_bytes(const unsigned char* data, std::size_t size, std::u16string_view log_name) {
    if (size < kHeadersSize) return damaged(log_name);
    const std::uint32_t data_offset = read_u32(data + 10);
    const std::int32_t width = static_cast<std::int32_t>(read_u32(data + 18));
    const std::int32_t height = static_cast<std::int32_t>(read_u32(data + 22));
    const std::uint16_t bit_count = read_u16(data + 28);
    if (bit_count != 16) {
        log() << u"load_565 " << log_name << u" is not 16bit bitmap\n";
        return empty_picture(log_name);
    }
    // Everything the header promises must be in the file before anything is allocated.
    if (data_offset < kHeadersSize || data_offset > size) return damaged(log_name);
    // INT32_MIN has no positive counterpart, so it is refused before rows takes the height's
    // magnitude.
    if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) return damaged(log_name);
    const std::int32_t rows = height < 0 ? -height : height;
    // Rows are padded to a multiple of 4 bytes, so width 3 takes 6 bytes and a stride of 8. The
    // product is 64-bit, so a huge header cannot wrap past the size check.
    const std::int64_t stride = ((static_cast<std::int64_t>(width) * 16 + 31) / 32) * 4;
    if (stride * rows > static_cast<std::int64_t>(size - data_offset)) return damaged(log_name);
    // A whole file, but larger than any picture a skin can use.
    if (width > kMaxPictureSide || rows > kMaxPictureSide) {
        log() << u"load_565 " << log_name << u" is larger than " << kMaxPictureSide << u"x" << kMaxPictureSide << u"\n";
        return empty_picture(log_name);
    }

    auto bitmap = std::make_shared<Bitmap>(width, rows);
    const unsigned char* pixels = data + data_offset;
    for (std::int32_t i = 0; i < rows; ++i) {
        // A positive height stores the bottom row first.
        const std::int32_t y = height > 0 ? rows - 1 - i : i;
        // Only width * 2 bytes of each stride are copied, so row padding never reaches the bitmap.
        std::memcpy(bitmap->row(y), pixels + i * stride, static_cast<std::size_t>(width) * 2);
    }
    auto picture = std::make_shared<Picture>();
    picture->name = std::u16string(log_name);
    picture->bitmap = std::move(bitmap);
    picture->width = width;
    picture->height = rows;
    return picture;
}

std::shared_ptr<Picture> load_565_file(const std::string& host_file, std::u16string_view log_name) {
    std::vector<unsigned char> bytes;
    const FileRead read = read_file_bytes(host_file, bytes);
    // A file that cannot be opened gets its own message; other failed reads are described by
    // file_read_problem.
    if (read == FileRead::CannotOpen) {
        log() << u"load_565 " << log_name << u" cannot be opened\n";
        return empty_picture(log_name);
    }
    if (read != FileRead::Ok) {
        log() << u"load_565 " << log_name << u" " << to_utf16(file_read_problem(read)) << u"\n";
        return empty_picture(log_name);
    }
    return load_565_bytes(bytes.data(), bytes.size(), log_name);
}

std::shared_ptr<Picture> load_565(const std::u16string& path) {
    // The log name is the path without the .bmp extension that is added here.
    return load_565_file(host_path(path + u".bmp"), path);
}

void encode_bmp(const Bitmap& bitmap, std::vector<unsigned char>& out) {
    const std::uint32_t pixel_bytes = static_cast<std::uint32_t>(bitmap.size_bytes());
    out.clear();
    out.reserve(kSavedDataOffset + pixel_bytes);
    out.push_back(0x42);
    out.push_back(0x4D);
    // Total file size: headers, masks and pixel bytes.
    put_u32(out, pixel_bytes + kSavedDataOffset);
    put_u32(out, 0);
    put_u32(out, kSavedDataOffset);
    put_u32(out, kInfoHeaderSize);
    put_u32(out, static_cast<std::uint32_t>(bitmap.width()));
    put_u32(out, static_cast<std::uint32_t>(bitmap.height()));
    put_u16(out, 1);
    put_u16(out, 16);
    put_u32(out, 3);  // bit fields
    put_u32(out, pixel_bytes);
    put_u32(out, 2834);
    put_u32(out, 2834);
    put_u32(out, 0);
    put_u32(out, 0);
    // The three RGB565 channel masks follow the 40-byte info header, and a zero fourth mask word
    // completes the 70 bytes.
    put_u32(out, kRedMask);
    put_u32(out, kGreenMask);
    put_u32(out, kBlueMask);
    put_u32(out, 0);
    // The stored height is positive, which in BMP means bottom row first, so rows are written from
    // the last up.
    for (std::int32_t y = bitmap.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const unsigned char*>(bitmap.row(y));
        out.insert(out.end(), row, row + bitmap.stride());
    }
}

bool save_bmp_file(const Bitmap& bitmap, const std::string& host_file) {
    std::vector<unsigned char> out;
    encode_bmp(bitmap, out);
    std::FILE* file = std::fopen(host_file.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose runs even after a short write; the result is true only when every byte was written
    // and the close succeeded.
    return std::fclose(file) == 0 && written;
}

bool save_bmp(const Bitmap& bitmap, const std::u16string& file) { return save_bmp_file(bitmap, host_path(file)); }

}  // namespace threadly
