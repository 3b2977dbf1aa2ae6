/*
 * Turns language file bytes into text and the text into a key-to-value map. Decoding picks
 * UTF-16LE or one unit per byte, and parsing walks the text once, taking at most one entry from
 * each non-blank line.
 */
#include "skin/file/language_file.h"

#include "platform/paths.h"
#include "skin/file/file_bytes.h"

#include <vector>

namespace threadly {
namespace {

bool is_white(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }
bool is_line_end(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

std::u16string decode_language_bytes(std::string_view bytes) {
    std::u16string text;
    const bool utf16 = bytes.size() >= 2 && bytes.size() % 2 == 0 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                       static_cast<unsigned char>(bytes[1]) == 0xFE;
    if (utf16) {
        // The count leaves out the byte-order mark.
        text.reserve(bytes.size() / 2 - 1);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
    } else {
        text.reserve(bytes.size());
        // Each byte becomes the code unit of the same value.
        for (char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return text;
}

LanguageDictionary parse_language_text(std::u16string_view text) {
    LanguageDictionary entries;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && is_white(text[i])) ++i;
        if (i >= n) break;
        const std::size_t key_start = i;
        while (i < n && !is_white(text[i]) && text[i] != u'=') ++i;
        const std::u16string_view key = text.substr(key_start, i - key_start);
        // The key ends at whitespace or '='. Example: "name=Bob" and "name Bob" both give "Bob",
        // but "name = Bob" gives "= Bob", since only a '=' directly after the key is consumed.
        if (i < n && text[i] == u'=') {
            ++i;
        } else {
            // Blanks up to the first visible character or the end of the line.
            while (i < n && is_white(text[i]) && !is_line_end(text[i])) ++i;
        }
        // The value runs to the line end, so spaces after '=' or at the end of the line are kept.
        const std::size_t value_start = i;
        while (i < n && !is_line_end(text[i])) ++i;
        if (!key.empty()) entries[std::u16string(key)] = std::u16string(text.substr(value_start, i - value_start));
    }
    return entries;
}

bool read_language_file(const std::u16string& path, LanguageDictionary& out) {
    std::vector<unsigned char> bytes;
    // Any result but Ok, ShortRead included, returns false before out is touched.
    if (read_file_bytes(host_path(path), bytes) != FileRead::Ok) return false;
    out = parse_language_text(
        decode_language_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return true;
}

}  // namespace threadly
