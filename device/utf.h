// UTF-8 <-> UTF-16 for texts that cross into host APIs. Lone surrogates and broken
// sequences become U+FFFD; nothing throws.
#pragma once

#include <string>
#include <string_view>

namespace device {

std::string to_utf8(std::u16string_view text);
std::u16string to_utf16(std::string_view text);

}  // namespace device
