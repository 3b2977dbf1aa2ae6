// The phone's language, as the platform's user default language id: the primary
// language in the low ten bits, the sublanguage above them (0x0407 German, 0x0419
// Russian). The phone takes its language from the locale environment.
#pragma once

#include <cstdint>
#include <string_view>

namespace device {

inline constexpr std::uint16_t kPrimaryLanguageMask = 0x3FF;
inline constexpr std::uint16_t kLangEnglishUs = 0x0409;
// A language the phone has no id for.
inline constexpr std::uint16_t kLangNeutral = 0x0000;

// From the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; "C",
// "POSIX" or none at all mean English (United States).
std::uint16_t user_default_lang_id();

// The id of one locale name ("de_DE.UTF-8", "ru", "pt_BR@euro"): the language code
// before "_", "." or "@" gives the primary language, with the default sublanguage.
std::uint16_t lang_id_of_locale(std::string_view locale);

}  // namespace device
