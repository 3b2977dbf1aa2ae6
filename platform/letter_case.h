// Upper and lower case of texts, one UTF-16 code unit for one: every character takes
// its simple case mapping, so a position in the converted text is the same position
// in the original (a screen can colour the original where the converted one matched).
#pragma once

#include <string>
#include <string_view>

namespace threadly {

std::u16string lower_case(std::u16string_view text);
std::u16string upper_case(std::u16string_view text);

}  // namespace threadly
