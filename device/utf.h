// UTF-8 <-> UTF-16 for texts that cross into host APIs. Lone surrogates and broken
// sequences become U+FFFD; nothing throws.
#pragma once

#include <string>
#include <string_view>

namespace device {

std::string to_utf8(std::u16string_view text);
std::u16string to_utf16(std::string_view text);

// A-Z as a-z, everything else as it is: the phone's file and registry names compare
// this way.
std::u16string ascii_lower(std::u16string text);

}  // namespace device
