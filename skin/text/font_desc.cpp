/*
 * Parses the "size bold italic underline face" font spec and converts a point size to a pixel
 * height. `read_number` commits the caller's index only after it reads at least one digit, so
 * `parse_font_spec` stops at the first part that fails and leaves the fields not yet reached as
 * they were in the starting description.
 */
#include "skin/text/font_desc.h"

#include <algorithm>
#include <limits>

namespace threadly {
namespace {

// Matches the six white-space characters of the classic C locale.
bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

void skip_space(std::u16string_view text, std::size_t& i) {
    while (i < text.size() && is_space(text[i])) ++i;
}

// A decimal number with an optional sign after white space; false when none is there.
bool read_number(std::u16string_view text, std::size_t& i, std::int32_t& out) {
    std::size_t p = i;
    skip_space(text, p);
    bool negative = false;
    // The sign is consumed only at the local position `p`, so a lone sign without digits fails and
    // leaves `i` unchanged.
    if (p < text.size() && (text[p] == u'+' || text[p] == u'-')) negative = text[p++] == u'-';
    const std::size_t digits = p;
    std::int64_t value = 0;
    for (; p < text.size() && text[p] >= u'0' && text[p] <= u'9'; ++p) {
        // Once the value reaches the 32-bit maximum, further digits stop adding to it. It is then
        // clamped, so "99999999999" reads as 2147483647 and its negative as -2147483647.
        if (value < std::numeric_limits<std::int32_t>::max()) value = value * 10 + (text[p] - u'0');
    }
    if (p == digits) return false;
    value = std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max());
    out = static_cast<std::int32_t>(negative ? -value : value);
    i = p;
    return true;
}

}  // namespace

FontDesc parse_font_spec(std::u16string_view spec, FontDesc desc) {
    std::size_t i = 0;
    std::int32_t value = 0;
    if (!read_number(spec, i, value)) return desc;
    desc.size = value;
    if (!read_number(spec, i, value)) return desc;
    desc.bold = value != 0;
    if (!read_number(spec, i, value)) return desc;
    desc.italic = value != 0;
    if (!read_number(spec, i, value)) return desc;
    desc.underline = value != 0;
    skip_space(spec, i);
    // A font needs a face: an empty rest keeps the one there is.
    if (i < spec.size()) desc.face = std::u16string(spec.substr(i));
    return desc;
}

}  // namespace threadly

namespace threadly {

std::int32_t font_pixel_height(std::int32_t size, std::int32_t multiplier) {
    static constexpr std::int32_t kSmall[20] = {0, 1, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15, 16, 18, 19, 20, 21, 23, 24, 25};
    // The product of two 32-bit values cannot overflow 64 bits. Size 12 at multiplier 2 gives n =
    // 24, so 24 x 96 / 72 = 32 pixels.
    const std::int64_t n = static_cast<std::int64_t>(size) * multiplier;
    if (n >= 0 && n < 20) return kSmall[n];
    // Negative sizes skip the table and truncate toward zero, so -12 gives -16.
    const std::int64_t pixels = n * 96 / 72;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(pixels, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace threadly
