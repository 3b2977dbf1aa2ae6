// load_565 on arbitrary bytes: a bad file gives an empty picture, never a crash or a
// huge allocation.
#include "skin/draw/picture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto picture = threadly::load_565_bytes(data, size, u"fuzz");
    if (!picture || !picture->bitmap) __builtin_trap();
    if (!picture->empty()) {
        // Every pixel of the picture is readable.
        volatile std::uint16_t sum = 0;
        for (std::int32_t y = 0; y < picture->height; ++y) sum = sum + picture->bitmap->row(y)[picture->width - 1];
    }
    return 0;
}
