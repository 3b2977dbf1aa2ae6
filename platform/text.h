// Texts are UTF-16 throughout; host interfaces take UTF-8.
#pragma once

#include "device/utf.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace threadly {

using device::ascii_lower;
using device::to_utf16;
using device::to_utf8;

// Decimal text of a number, as "%d" / "%lld" would print it.
std::u16string number_text(std::int64_t value);

}  // namespace threadly
