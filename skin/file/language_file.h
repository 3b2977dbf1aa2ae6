// Language files: "key=text" entries, one per line, in UTF-16LE with a byte-order mark
// or in 8-bit text where each byte is one character. Smiley lists use the same form.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace threadly {

using LanguageDictionary = std::map<std::u16string, std::u16string>;

// The text of a language file's bytes: UTF-16LE after FF FE when the length is even,
// otherwise one character per byte.
std::u16string decode_language_bytes(std::string_view bytes);

// Entries of a decoded text. A later entry with the same key replaces an earlier one;
// an entry with an empty key is ignored.
LanguageDictionary parse_language_text(std::u16string_view text);

// Reads and parses a file; false when it cannot be read (the output is untouched).
bool read_language_file(const std::u16string& path, LanguageDictionary& out);

}  // namespace threadly
