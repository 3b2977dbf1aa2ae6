// The English names of the platform's primary language ids, in upper case as the
// platform's constants spell them (0x07 "GERMAN", 0x19 "RUSSIAN"). A language file
// named after the device's language is found through them ("GERMAN" finds german.lng).
#pragma once

#include <cstdint>
#include <string>

namespace threadly {

// Ids above 98 and ids without a constant give an empty name.
std::u16string primary_language_name(std::uint32_t primary_id);

// The name of the device's language (its user default language id).
std::u16string device_language_name();

}  // namespace threadly
