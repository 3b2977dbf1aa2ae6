/*
 * Decides whether a text is GSM 7-bit or Unicode, then walks it character by character, counting
 * encoded units and the points where a new part begins. Finally it formats the result as the
 * editor's counter line.
 */
#include "screens/sms_counter.h"

#include <algorithm>
#include <string>

namespace threadly {
namespace {

constexpr std::int32_t kSingle7Bit = 160;
constexpr std::int32_t kPart7Bit = 153;  // a part's header takes the other seven septets
constexpr std::int32_t kSingleUnicode = 70;
constexpr std::int32_t kPartUnicode = 67;

bool high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::u16string decimal(std::int32_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

bool gsm_default_char(char16_t c) {
    if (c == u'\n' || c == u'\r') return true;
    // Printable ASCII is in the default alphabet except the backtick and the characters of the
    // extension table, which cost two septets.
    if (c >= 0x20 && c <= 0x7E) return c != u'`' && !gsm_extension_char(c);
    static constexpr std::u16string_view kOthers =
        u"¡£¤¥§¿ÄÅÆÇÉÑÖØÜßàäåæèéìñòöøùüΓΔΘΛΞΠΣΦΨΩ";
    return kOthers.find(c) != std::u16string_view::npos;
}

bool gsm_extension_char(char16_t c) {
    static constexpr std::u16string_view kExtension = u"\f^{}\\[~]|€";
    return kExtension.find(c) != std::u16string_view::npos;
}

SmsCount count_sms(std::u16string_view text) {
    SmsCount count;
    // One character outside both tables switches the whole text to Unicode; an empty text stays
    // 7-bit.
    count.unicode = !std::all_of(text.begin(), text.end(),
                                 [](char16_t c) { return gsm_default_char(c) || gsm_extension_char(c); });
    const std::int32_t single = count.unicode ? kSingleUnicode : kSingle7Bit;
    const std::int32_t part = count.unicode ? kPartUnicode : kPart7Bit;

    // Parts are filled as the network fills them: a character of two units that does
    // not fit in what is left of a part begins the next one.
    std::int32_t parts = 1;
    std::int32_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::int32_t units = 1;
        if (count.unicode) {
            // Only a complete surrogate pair counts as two units; a lone surrogate counts one.
            if (high_surrogate(text[i]) && i + 1 < text.size() && low_surrogate(text[i + 1])) {
                units = 2;
                ++i;
            }
        } else if (gsm_extension_char(text[i])) {
            units = 2;
        }
        count.length += units;
        // With 152 septets used, a following "€" gives 152 + 2 > 153, so "€" opens part two
        // instead of being split.
        if (used + units > part) {
            ++parts;
            used = 0;
        }
        used += units;
    }
    // The part loop counts as if every text were split, and a text that fits one SMS overrides it.
    // For example, 161 septets gives 2 parts, capacity 306 and 145 left, while 160 septets gives 1
    // part and 0 left.
    if (count.length <= single) {
        count.parts = 1;
        count.capacity = single;
    } else {
        count.parts = parts;
        count.capacity = parts * part;
    }
    return count;
}

std::u16string counter_text(const SmsCount& count, std::u16string_view sms_word) {
    return decimal(count.parts) + u" " + std::u16string(sms_word) + u" (" + decimal(count.left()) + u")";
}

}  // namespace threadly
