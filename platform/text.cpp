/*
 * Widens the ASCII digits and minus sign of std::to_string, one char each.
 */
#include "platform/text.h"

namespace threadly {

std::u16string number_text(std::int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace threadly
