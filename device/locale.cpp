/*
 * Maps a POSIX locale name to the platform's language id. It cuts the language code off the name,
 * lowers its ASCII letters and looks it up in a fixed table of primary ids, then puts the default
 * sublanguage above the low ten bits. user_default_lang_id takes the name from the first usable
 * locale variable of the environment and hands it to lang_id_of_locale.
 */
#include "device/locale.h"

#include <array>
#include <cstdlib>
#include <string>

namespace device {
namespace {

// One table row: a lower-case language code and the primary id it maps to; several codes may share
// one id.
struct LanguageCode {
    std::string_view code;  // ISO 639
    std::uint16_t primary;
};

// The platform's primary language ids by language code. Languages that share an id
// (Croatian, Serbian, Bosnian; the Norwegians) are listed under each code.
constexpr std::array<LanguageCode, 88> kLanguageCodes = {{
    {"ar", 0x01},  {"bg", 0x02},  {"ca", 0x03},  {"zh", 0x04},  {"cs", 0x05},  {"da", 0x06},  {"de", 0x07},
    {"el", 0x08},  {"en", 0x09},  {"es", 0x0A},  {"fi", 0x0B},  {"fr", 0x0C},  {"he", 0x0D},  {"iw", 0x0D},
    {"hu", 0x0E},  {"is", 0x0F},  {"it", 0x10},  {"ja", 0x11},  {"ko", 0x12},  {"nl", 0x13},  {"no", 0x14},
    {"nb", 0x14},  {"nn", 0x14},  {"pl", 0x15},  {"pt", 0x16},  {"rm", 0x17},  {"ro", 0x18},  {"ru", 0x19},
    {"hr", 0x1A},  {"sr", 0x1A},  {"bs", 0x1A},  {"sk", 0x1B},  {"sq", 0x1C},  {"sv", 0x1D},  {"th", 0x1E},
    {"tr", 0x1F},  {"ur", 0x20},  {"id", 0x21},  {"in", 0x21},  {"uk", 0x22},  {"be", 0x23},  {"sl", 0x24},
    {"et", 0x25},  {"lv", 0x26},  {"lt", 0x27},  {"tg", 0x28},  {"fa", 0x29},  {"vi", 0x2A},  {"hy", 0x2B},
    {"az", 0x2C},  {"eu", 0x2D},  {"hsb", 0x2E}, {"dsb", 0x2E}, {"mk", 0x2F},  {"tn", 0x32},  {"xh", 0x34},
    {"zu", 0x35},  {"af", 0x36},  {"ka", 0x37},  {"fo", 0x38},  {"hi", 0x39},  {"mt", 0x3A},  {"se", 0x3B},
    {"ga", 0x3C},  {"ms", 0x3E},  {"kk", 0x3F},  {"ky", 0x40},  {"sw", 0x41},  {"tk", 0x42},  {"uz", 0x43},
    {"tt", 0x44},  {"bn", 0x45},  {"pa", 0x46},  {"gu", 0x47},  {"or", 0x48},  {"ta", 0x49},  {"te", 0x4A},
    {"kn", 0x4B},  {"ml", 0x4C},  {"as", 0x4D},  {"mr", 0x4E},  {"sa", 0x4F},  {"mn", 0x50},  {"bo", 0x51},
    {"cy", 0x52},  {"km", 0x53},  {"lo", 0x54},  {"gl", 0x56},
}};

// The sublanguage placed from bit 10 up in every id this file builds.
constexpr std::uint16_t kSublangDefault = 0x01;

}  // namespace

std::uint16_t lang_id_of_locale(std::string_view locale) {
    // Cuts at the first '_', '.' or '@'; with none of them find_first_of gives npos and substr
    // keeps the whole name, so "ru" stays "ru" and "pt_BR@euro" becomes "pt".
    const std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
    if (code.empty() || code == "C" || code == "POSIX") return kLangEnglishUs;
    std::string lower(code);
    // Only ASCII capitals are lowered, so "DE" matches the table's "de"; any other byte stays as
    // it is and then matches no entry.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Linear search; a hit gives the default sublanguage shifted left by ten, ORed with the
    // primary id: "de" gives 0x01 << 10 | 0x07 = 0x0407.
    for (const LanguageCode& entry : kLanguageCodes)
        if (entry.code == lower) return static_cast<std::uint16_t>(kSublangDefault << 10 | entry.primary);
    // A code missing from the table, such as "xx", gives the neutral id, not English.
    return kLangNeutral;
}

std::uint16_t user_default_lang_id() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty is skipped as if unset; the first non-empty one decides
        // even when its code is unknown, which then gives kLangNeutral.
        if (value && *value) return lang_id_of_locale(value);
    }
    return kLangEnglishUs;
}

}  // namespace device
