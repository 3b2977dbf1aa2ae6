/*
 * Allocates a zero-filled RGB565 buffer and keeps a process-wide atomic sum of live pixel areas
 * for statistics.
 */
#include "skin/draw/bitmap.h"

#include <atomic>

namespace threadly {
namespace {

std::atomic<std::int64_t> g_pixels_in_use{0};

}  // namespace

// Either dimension non-positive empties both; width 3 gives stride 8 bytes, which is 4 pixels a
// row. The extra element keeps the array non-empty at 0 x 0.
Bitmap::Bitmap(std::int32_t width, std::int32_t height)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      stride_(stride_for(width_)),
      pixels_(new std::uint16_t[static_cast<std::size_t>(stride_ / 2) * static_cast<std::size_t>(height_) + 1]()) {
    g_pixels_in_use += static_cast<std::int64_t>(width_) * height_;
}

Bitmap::~Bitmap() { g_pixels_in_use -= static_cast<std::int64_t>(width_) * height_; }

std::int64_t Bitmap::pixels_in_use() { return g_pixels_in_use.load(); }

}  // namespace threadly
