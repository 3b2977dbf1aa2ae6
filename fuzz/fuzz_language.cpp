// Language and smiley files come from outside: any bytes parse cleanly, a language file
// of any content loads into Properties and translates, and message texts of any
// content segment into runs that cover them.
#include "skin/file/language_file.h"
#include "skin/file/properties.h"
#include "skin/text/smiley_table.h"
#include "skin/text/text_draw.h"
#include "skin/text/text_segments.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The program folder of this run: a private scratch folder the language file goes to,
// removed at exit (kept in a plain array, which outlives every exit handler).
char folder[] = "/tmp/threadly-fuzz-XXXXXX";
char language_file[sizeof folder + 16];

const char* scratch_file() {
    static const bool made = [] {
        if (!mkdtemp(folder)) std::abort();
        setenv("THREADLY_APP_PATH", folder, 1);
        std::snprintf(language_file, sizeof language_file, "%s/fuzz.lng", folder);
        std::atexit([] {
            std::remove(language_file);
            rmdir(folder);
        });
        return true;
    }();
    (void)made;
    return language_file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = threadly::decode_language_bytes(bytes);
    const threadly::LanguageDictionary dictionary = threadly::parse_language_text(text);

    // Through the file and Properties: every entry translates to its text.
    if (std::FILE* out = std::fopen(scratch_file(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
        threadly::Properties properties;
        if (!properties.load_language(u"%app_path%/fuzz.lng")) std::abort();
        for (const auto& [key, value] : dictionary) {
            if (properties.translate(key) != value) std::abort();
        }
        properties.translate(text);
    }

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

    // Any text measures and draws: lone surrogates, controls, characters no face has.
    static const auto font = threadly::font_for(threadly::FontDesc{});
    std::vector<std::int32_t> prefix;
    const threadly::TextExtent extent = threadly::text_extent(font.get(), text, 60, &prefix);
    if (extent.fit < 0 || static_cast<std::size_t>(extent.fit) > text.size()) std::abort();
    if (!prefix.empty() && prefix.back() != extent.width) std::abort();
    static threadly::RenderSurface surface(threadly::Size{64, 24});
    threadly::draw_text(font.get(), surface, threadly::Color{}, std::u16string_view(text).substr(0, 200),
                        threadly::Point{-3, 2}, threadly::Size{70, 20}, threadly::TextHAlign::Center,
                        threadly::TextVAlign::VCenter, size % 2 == 0);
    return 0;
}
