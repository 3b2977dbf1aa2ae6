// Text helpers the tests share: counting matches, and the UTF-16LE files the device
// writes and reads (language files, logs, backups).
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace threadly::testing {

// How often what stands in text; overlapping matches count.
inline std::size_t occurrences(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The UTF-16LE bytes of text, without a byte-order mark.
inline std::string utf16le(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(2 * text.size());
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// A UTF-16LE file: the byte-order mark, then the text.
inline std::string utf16le_file(std::u16string_view text) { return "\xFF\xFE" + utf16le(text); }

// The text of a UTF-16LE file after its byte-order mark (a trailing odd byte is dropped).
inline std::u16string from_utf16le_file(std::string_view bytes) {
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// A whole file's bytes; empty when it cannot be read.
inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace threadly::testing
