/*
 * Maps a primary language id to the upper-case English name used to find a language file, by
 * indexing a fixed table of 99 names. primary_language_name checks the id against the table's
 * bounds, and device_language_name passes it the primary part of the device's user default
 * language id.
 */
#include "framework/language_names.h"

#include "device/locale.h"

#include <array>
#include <string_view>

namespace threadly {
namespace {

// The highest id the table covers. The array holds this many plus one entries, and
// primary_language_name rejects anything larger.
constexpr std::uint32_t kLastNamedId = 98;

// Indexed by primary language id; empty where the platform defines no constant.
constexpr std::array<std::u16string_view, kLastNamedId + 1> kPrimaryLanguageNames = {
    u"",           u"ARABIC",     u"BULGARIAN",     u"CATALAN",    u"CHINESE",    u"CZECH",
    u"DANISH",     u"GERMAN",     u"GREEK",         u"ENGLISH",    u"SPANISH",    u"FINNISH",
    u"FRENCH",     u"HEBREW",     u"HUNGARIAN",     u"ICELANDIC",  u"ITALIAN",    u"JAPANESE",
    u"KOREAN",     u"DUTCH",      u"NORWEGIAN",     u"POLISH",     u"PORTUGUESE", u"ROMANSH",
    u"ROMANIAN",   u"RUSSIAN",    u"CROATIAN",      u"SLOVAK",     u"ALBANIAN",   u"SWEDISH",
    u"THAI",       u"TURKISH",    u"URDU",          u"INDONESIAN", u"UKRAINIAN",  u"BELARUSIAN",
    u"SLOVENIAN",  u"ESTONIAN",   u"LATVIAN",       u"LITHUANIAN", u"TAJIK",      u"FARSI",
    u"VIETNAMESE", u"ARMENIAN",   u"AZERI",         u"BASQUE",     u"UPPER_SORBIAN",    u"MACEDONIAN",
    u"",           u"",           u"TSWANA",        u"",           u"XHOSA",      u"ZULU",
    u"AFRIKAANS",  u"GEORGIAN",   u"FAEROESE",      u"HINDI",      u"MALTESE",    u"SAMI",
    u"IRISH",      u"",           u"MALAY",         u"KAZAK",      u"KYRGYZ",     u"SWAHILI",
    u"TURKMEN",    u"UZBEK",      u"TATAR",         u"BENGALI",    u"PUNJABI",    u"GUJARATI",
    u"ORIYA",      u"TAMIL",      u"TELUGU",        u"KANNADA",    u"MALAYALAM",  u"ASSAMESE",
    u"MARATHI",    u"SANSKRIT",   u"MONGOLIAN",     u"TIBETAN",    u"WELSH",      u"KHMER",
    u"LAO",        u"",           u"GALICIAN",      u"KONKANI",    u"MANIPURI",   u"SINDHI",
    u"SYRIAC",     u"SINHALESE",  u"",              u"INUKTITUT",  u"AMHARIC",    u"TAMAZIGHT",
    u"KASHMIRI",   u"NEPALI",     u"FRISIAN",
};

// Checks entries at known ids. A name missing or added before them shifts every later entry and
// fails here, where too few initializers would otherwise just pad the end with empty names.
static_assert(kPrimaryLanguageNames[0x09] == u"ENGLISH" && kPrimaryLanguageNames[0x19] == u"RUSSIAN" &&
              kPrimaryLanguageNames[0x27] == u"LITHUANIAN" && kPrimaryLanguageNames[0x56] == u"GALICIAN");

}  // namespace

std::u16string primary_language_name(std::uint32_t primary_id) {
    // Ids past the table give an empty name rather than reading out of bounds.
    if (primary_id > kLastNamedId) return {};
    return std::u16string(kPrimaryLanguageNames[primary_id]);
}

std::u16string device_language_name() {
    // The mask keeps only the primary part of the id, so an id whose primary part is 0x19 gives
    // "RUSSIAN".
    return primary_language_name(device::user_default_lang_id() & device::kPrimaryLanguageMask);
}

}  // namespace threadly
