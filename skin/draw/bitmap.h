// A 16-bit RGB565 pixel buffer, rows top first, each row padded to 4 bytes.
#pragma once

#include "skin/draw/geometry.h"

#include <cstdint>
#include <memory>

namespace threadly {

class Bitmap {
public:
    // A negative width or height counts as 0.
    Bitmap(std::int32_t width, std::int32_t height);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    Size size() const { return Size{width_, height_}; }
    // Bytes from one row to the next: ((width * 16 + 31) / 32) * 4.
    std::int32_t stride() const { return stride_; }
    std::int32_t stride_pixels() const { return stride_ / 2; }
    std::size_t size_bytes() const { return static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_); }

    std::uint16_t* row(std::int32_t y) { return pixels_.get() + static_cast<std::ptrdiff_t>(y) * stride_pixels(); }
    const std::uint16_t* row(std::int32_t y) const {
        return pixels_.get() + static_cast<std::ptrdiff_t>(y) * stride_pixels();
    }
    std::uint16_t pixel(std::int32_t x, std::int32_t y) const { return row(y)[x]; }

    static std::int32_t stride_for(std::int32_t width) {
        return static_cast<std::int32_t>(((static_cast<std::int64_t>(width) * 16 + 31) / 32) * 4);
    }

    // Statistics: width x height summed over every bitmap alive.
    static std::int64_t pixels_in_use();

private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t stride_;
    std::unique_ptr<std::uint16_t[]> pixels_;
};

}  // namespace threadly
