// The text commands of threadly-skin: a language file's entries, and one line of text
// drawn in a font to a PNG.
#include "platform/text.h"
#include "skin/file/file_bytes.h"
#include "skin/file/language_file.h"
#include "skin/text/font.h"
#include "skin/text/text_draw.h"
#include "tools/common/command_line.h"
#include "tools/threadly-skin/png_convert.h"

#include <iostream>
#include <string_view>
#include <vector>

namespace {

using tools::Arguments;
using tools::CommandRegistration;
using tools::Failure;
using tools::UsageError;

// Reads the whole file and stops with a Failure naming the file and the read problem. Otherwise it
// prints each entry as its key, a tab and its text, one entry per line in UTF-8.
const CommandRegistration lng_command("lng", "lng FILE", [](Arguments& args) {
    const auto words = args.positional(1, "lng FILE");
    std::vector<unsigned char> bytes;
    const threadly::FileRead read = threadly::read_file_bytes(words[0], bytes);
    if (read != threadly::FileRead::Ok) throw Failure(words[0] + " " + threadly::file_read_problem(read));
    // A view over the bytes rather than a copy; bytes stays alive until the loop has finished.
    const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The dictionary is ordered by key already.
    for (const auto& [key, text] : threadly::parse_language_text(threadly::decode_language_bytes(contents)))
        std::cout << threadly::to_utf8(key) << '\t' << threadly::to_utf8(text) << '\n';
    return 0;
});

// Maps the --align word; any other word is a usage error that lists the choices.
threadly::TextHAlign parse_halign(const std::string& word) {
    if (word == "left") return threadly::TextHAlign::Left;
    if (word == "center") return threadly::TextHAlign::Center;
    if (word == "right") return threadly::TextHAlign::Right;
    if (word == "justify") return threadly::TextHAlign::Justify;
    throw UsageError("--align is left, center, right or justify");
}

// Same for --valign. "vcenter" is spelled out so it cannot be mistaken for the horizontal
// "center".
threadly::TextVAlign parse_valign(const std::string& word) {
    if (word == "top") return threadly::TextVAlign::Top;
    if (word == "vcenter") return threadly::TextVAlign::VCenter;
    if (word == "bottom") return threadly::TextVAlign::Bottom;
    throw UsageError("--valign is top, vcenter or bottom");
}

const char* const kTextUsage =
    "text TEXT --out FILE.png [--font SPEC] [--scale N] [--width W] [--align left|center|right|justify] "
    "[--valign top|vcenter|bottom] [--ellipsis]";

// Each line of TEXT ("\n" separates them) drawn into its own row of the picture, dark
// on white, with the faces that drew its characters listed on stdout.
const CommandRegistration text_command("text", kTextUsage, [](Arguments& args) {
    const auto out = args.option("--out");
    // With no --font, this 12-size Tahoma spec is used.
    const std::string spec = args.option("--font").value_or("12 0 0 0 Tahoma");
    const std::uint64_t scale = args.number_option("--scale", 0);
    const std::uint64_t width_option = args.number_option("--width", 0);
    const auto halign = parse_halign(args.option("--align").value_or("left"));
    const auto valign = parse_valign(args.option("--valign").value_or("top"));
    const bool ellipsis = args.flag("--ellipsis");
    const auto words = args.positional(1, kTextUsage);
    if (!out) throw UsageError("text needs --out FILE.png");
    if (scale > 2) throw UsageError("--scale is 0, 1 or 2");

    threadly::FontDesc desc;
    // The multiplier is set before the spec is parsed, because parsing starts from desc. --scale 2
    // gives a multiplier of 4.
    desc.multiplier = 1 << scale;
    desc = threadly::parse_font_spec(threadly::to_utf16(spec), desc);
    const auto font = threadly::font_for(desc);
    // The printed metrics help explain the row height used below.
    if (!font->has_face()) throw Failure("no face for the font " + spec);
    std::cout << "font: " << threadly::to_utf8(font->face_name()) << ", pixel height " << font->pixel_height()
              << ", height " << font->height() << ", descent " << font->descent() << ", internal leading "
              << font->internal_leading() << '\n';

    std::vector<std::u16string> lines;
    const std::u16string text = threadly::to_utf16(words[0]);
    // Splits on the two characters backslash and n, as typed in a shell, not on a newline
    // character. "ab\ncd" gives "ab" and "cd", and a trailing "\n" adds a final empty line.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(u"\\n", start);
        lines.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos) break;
        start = end + 2;
    }
    std::int32_t widest = 0;
    for (const auto& line : lines) widest = std::max(widest, threadly::text_extent(font.get(), line).width);
    const std::int32_t margin = 4;
    // --width is capped at 4096, so --width 10000 gives a 4096 box. With no --width, the box is as
    // wide as the widest line.
    const std::int32_t box_width = width_option ? static_cast<std::int32_t>(std::min<std::uint64_t>(width_option, 4096))
                                                : widest;
    // Each row is the font height plus a 4-pixel margin above and below. A height of 16 gives
    // 24-pixel rows, and the picture is the box width plus 8 wide.
    const std::int32_t row_height = font->height() + 2 * margin;
    threadly::RenderSurface surface(
        threadly::Size{box_width + 2 * margin, row_height * static_cast<std::int32_t>(lines.size())});
    threadly::fill(surface, threadly::Point{}, surface.size(), threadly::Color{255, 255, 255, 255});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const threadly::Point at{margin, static_cast<std::int32_t>(i) * row_height + margin};
        const threadly::Size box{box_width, font->height()};
        // The pale box marks the area draw_text may use, so alignment and ellipsis show up against
        // the white margins.
        threadly::fill(surface, at, box, threadly::Color{232, 240, 255, 255});
        threadly::draw_text(font.get(), surface, threadly::Color{20, 20, 60, 255}, lines[i], at, box, halign, valign,
                            ellipsis);
        std::cout << "line " << i + 1 << ":";
        std::u16string last;
        for (std::size_t k = 0; k < lines[i].size(); ++k) {
            char32_t c = lines[i][k];
            // Joins a high surrogate with the next unit into one code point: 0xD83D then 0xDE00
            // gives 0x1F600. A high surrogate at the end of the line stays as it is.
            if (c >= 0xD800 && c <= 0xDBFF && k + 1 < lines[i].size())
                c = 0x10000 + ((c - 0xD800) << 10) + (lines[i][++k] - 0xDC00);
            const std::u16string name = font->face_name_for(c);
            // A face is printed only when it changes, so a run of characters from one face gives
            // one bracket. An empty face name shows as (none).
            if (name != last) std::cout << " [" << threadly::to_utf8(name.empty() ? u"(none)" : name) << "]";
            last = name;
        }
        std::cout << '\n';
    }
    // A failed write is reported as a Failure naming the output file.
    if (!threadly::write_png(*out, surface.bitmap())) throw Failure("cannot write " + *out);
    return 0;
});

}  // namespace
