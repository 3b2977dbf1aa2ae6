// Language and smiley files come from outside: any bytes parse cleanly, and message
// texts of any content segment into runs that cover them.
#include "skin/language_file.h"
#include "skin/smiley_table.h"
#include "skin/text_segments.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = threadly::decode_language_bytes(bytes);
    const threadly::LanguageDictionary dictionary = threadly::parse_language_text(text);
    const threadly::SmileyTable smileys(dictionary);
    std::size_t covered = 0;
    for (const threadly::Segment& s : threadly::segment(text, smileys)) {
        if (s.start != covered) std::abort();
        covered += s.length;
    }
    if (covered != text.size()) std::abort();
    std::vector<int> widths(text.size());
    for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = static_cast<int>(i * 3 + (text[i] & 7));
    threadly::word_wrap(text, 20, widths, static_cast<int>(size % 25));
    return 0;
}
