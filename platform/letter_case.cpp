#include "platform/letter_case.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace threadly {
namespace {

// Letters whose mapping leaves their plane (or needs another length) keep their case,
// which keeps every position where it was.
template <UChar32 (*Map)(UChar32)>
std::u16string map_case(std::u16string_view text) {
    std::u16string out(text);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            out[i] = static_cast<char16_t>(Map(unit));
            ++i;
            continue;
        }
        if (U16_IS_LEAD(unit) && i + 1 < n && U16_IS_TRAIL(text[i + 1])) {
            const UChar32 mapped = Map(U16_GET_SUPPLEMENTARY(unit, text[i + 1]));
            if (mapped > 0xFFFF) {
                out[i] = U16_LEAD(mapped);
                out[i + 1] = U16_TRAIL(mapped);
            }
            i += 2;
            continue;
        }
        const UChar32 mapped = Map(unit);
        if (mapped <= 0xFFFF && !U16_IS_SURROGATE(mapped)) out[i] = static_cast<char16_t>(mapped);
        ++i;
    }
    return out;
}

}  // namespace

std::u16string lower_case(std::u16string_view text) { return map_case<u_tolower>(text); }
std::u16string upper_case(std::u16string_view text) { return map_case<u_toupper>(text); }

}  // namespace threadly
