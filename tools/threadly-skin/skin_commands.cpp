// The commands of threadly-skin.
#include "platform/text.h"
#include "skin/draw/picture.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/attribute_names.h"
#include "skin/elements/element.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/richtext_element.h"
#include "skin/file/file_bytes.h"
#include "skin/file/properties.h"
#include "skin/file/skin_image.h"
#include "skin/tessel.h"
#include "skin/text/font.h"
#include "skin/text/text_segments.h"
#include "tools/common/command_line.h"
#include "tools/threadly-skin/png_convert.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <fstream>
#include <iostream>

namespace {

using tools::Arguments;
using tools::CommandRegistration;
using tools::Failure;
using tools::UsageError;

// Reads a file with no content check; it serves the compile source and the smiley names file. Any
// read problem becomes a Failure naming the file.
std::vector<unsigned char> read_bytes(const std::string& file) {
    std::vector<unsigned char> bytes;
    const threadly::FileRead read = threadly::read_file_bytes(file, bytes);
    if (read != threadly::FileRead::Ok) throw Failure(file + " " + threadly::file_read_problem(read));
    return bytes;
}

// A skin file's bytes; anything else (a folder, a picture, a text) is refused by name
// before the loader sees it. Without `check_magic` only folders and devices are.
std::vector<unsigned char> read_skin_file(const std::string& file, bool check_magic = true) {
    std::vector<unsigned char> bytes;
    const threadly::FileRead read = threadly::read_file_bytes(file, bytes);
    // A folder or device is reported the same way as a file with the wrong magic.
    if (read == threadly::FileRead::NotAFile) throw Failure(file + " is not a skin file");
    if (read != threadly::FileRead::Ok) throw Failure(file + " " + threadly::file_read_problem(read));
    if (!check_magic) return bytes;
    // A file shorter than the header fails at once and the magic loop never runs, so the 16-bit
    // reads stay within the bytes.
    bool magic = bytes.size() >= threadly::kSkinHeaderSize;
    for (std::size_t i = 0; magic && i < threadly::kSkinMagic.size(); ++i)
        magic = threadly::image_bytes::u16(bytes.data() + 2 * i) == threadly::kSkinMagic[i];
    if (!magic) throw Failure(file + " is not a skin file");
    return bytes;
}

// A stream that failed to open also fails at flush, so both an open failure and a write failure
// end in the same "cannot write" Failure.
void write_bytes(const std::string& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw Failure("cannot write " + file);
}

std::string directory_of(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    // "skins/main.skin" gives "skins"; a bare "main.skin" gives the current folder ".".
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

const CommandRegistration compile_command(
    "compile", "compile SOURCE OUT.skin [--pictures DIR]...", [](Arguments& args) {
        threadly::SkinCompileOptions options;
        // Picture folders are searched in this order: each --pictures folder as given, then the
        // output's folder, then the source's folder. picture_size takes the first folder that
        // holds the picture.
        options.picture_dirs = args.options("--pictures");
        const auto words = args.positional(2, "compile SOURCE OUT.skin [--pictures DIR]...");
        options.picture_dirs.push_back(directory_of(words[1]));
        options.picture_dirs.push_back(directory_of(words[0]));
        const std::vector<unsigned char> source = read_bytes(words[0]);
        try {
            write_bytes(words[1], threadly::compile_skin(
                                      std::string_view(reinterpret_cast<const char*>(source.data()), source.size()),
                                      options));
        } catch (const threadly::SkinSourceError& error) {
            // Compiler errors name an element but not the file, so the source path is put in front
            // of them.
            throw Failure(words[0] + ": " + error.what());
        }
        return 0;
    });

const CommandRegistration dump_command("dump", "dump FILE.skin", [](Arguments& args) {
    const auto words = args.positional(1, "dump FILE.skin");
    try {
        // A file without the skin magic is reported as damaged, with the reason.
        std::cout << threadly::dump_skin(read_skin_file(words[0], false));
    } catch (const tessel::SkinFileDamaged& damaged) {
        // The reason is carried as UTF-16 and is converted here for the message.
        throw Failure(words[0] + " is damaged: " + threadly::to_utf8(damaged.reason));
    }
    return 0;
});

const CommandRegistration bmp_command(
    "bmp", "bmp IN.png OUT.bmp [--translucent quarter|half|threequarter] [--mask]", [](Arguments& args) {
        const auto translucent = args.option("--translucent");
        const bool mask = args.flag("--mask");
        const auto words = args.positional(2, "bmp IN.png OUT.bmp [--translucent quarter|half|threequarter] [--mask]");
        // Without --translucent, partly transparent pixels are scaled for the half blender.
        threadly::Translucency translucency = threadly::Translucency::Half;
        if (translucent) {
            if (*translucent == "quarter") {
                translucency = threadly::Translucency::Quarter;
            } else if (*translucent == "half") {
                translucency = threadly::Translucency::Half;
            } else if (*translucent == "threequarter") {
                translucency = threadly::Translucency::ThreeQuarters;
            } else {
                throw UsageError("--translucent takes quarter, half or threequarter");
            }
        }
        // This test comes after the word check, so with an invalid value such as "--translucent
        // foo --mask" the bad value is reported first.
        if (mask && translucent) throw UsageError("--mask and --translucent do not go together");
        threadly::RgbaImage image;
        std::string error;
        if (!threadly::read_png(words[0], image, error)) throw Failure(words[0] + ": " + error);
        if (!mask) {
            if (!threadly::save_bmp_file(*threadly::to_565(image, translucency), words[1]))
                throw Failure("cannot write " + words[1]);
            return 0;
        }
        // The colours, every pixel opaque, and beside them the "_mask" picture.
        std::string mask_file = words[1];
        const std::size_t dot = mask_file.rfind(".bmp");
        // "out.bmp" gives "out_mask.bmp", and a name without ".bmp" such as "out" also gives
        // "out_mask.bmp".
        mask_file = (dot == std::string::npos ? mask_file : mask_file.substr(0, dot)) + "_mask.bmp";
        // The colour picture is written first, so if the mask write fails the colour file is
        // already on disk.
        if (!threadly::save_bmp_file(*threadly::to_565_opaque(image), words[1])) throw Failure("cannot write " + words[1]);
        if (!threadly::save_bmp_file(*threadly::to_565_mask(image), mask_file)) throw Failure("cannot write " + mask_file);
        return 0;
    });

// A scale of 0 is the default when --scale is not given.
struct ShowSize {
    threadly::Size size;
    std::uint32_t scale = 0;
};

// "--size WxH [--scale N]" of show and layout.
ShowSize read_size(Arguments& args) {
    const auto size_text = args.option("--size");
    // --scale is read before the --size test, so an out-of-range scale without --size is reported
    // as a missing --size.
    const std::uint64_t scale = args.number_option("--scale", 0);
    if (!size_text) throw UsageError("--size WxH is needed");
    if (scale > 2) throw UsageError("--scale is 0, 1 or 2");
    const std::size_t x = size_text->find('x');
    if (x == std::string::npos) throw UsageError("--size is WxH");
    // "800x480" splits at the first 'x' into 800 and 480; each part goes through parse_number with
    // "--size" as its label.
    const std::uint64_t width = tools::parse_number(size_text->substr(0, x), "--size");
    const std::uint64_t height = tools::parse_number(size_text->substr(x + 1), "--size");
    // Both sides must lie within 1..8192, so they fit the int32 cast below.
    if (width == 0 || height == 0 || width > 8192 || height > 8192) throw UsageError("--size is 1x1 to 8192x8192");
    return ShowSize{threadly::Size{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)},
                    static_cast<std::uint32_t>(scale)};
}

// A screen built from a skin's top-level node and laid out at the size, as the
// application places its current screen.
struct LaidOutScreen {
    // properties owns the loaded skin, and node points into it. root is declared after properties,
    // so it is destroyed before properties.
    threadly::Properties properties;
    threadly::SkinElementTypes types;
    std::unique_ptr<threadly::Element> root;
    const threadly::Node* node = nullptr;

    LaidOutScreen(const std::string& file, const std::string& node_name, const ShowSize& size,
                  const std::vector<std::string>& texts) {
        // The magic is checked here, unlike dump, so a non-skin file is refused by name before the
        // loader runs; the loader's own reasons go only to the log.
        if (!properties.load_skin_bytes(read_skin_file(file), directory_of(file), size.scale,
                                        threadly::to_utf16(file)))
            throw Failure("cannot load the skin " + file + " (the log says why)");
        const std::u16string name = threadly::to_utf16(node_name);
        node = properties.find_node(name);
        if (!node) throw Failure("the skin has no node " + node_name);
        try {
            // A node with no type attribute is built as a plain "node" element. A type with no
            // registration throws NodeNotRegistered, which is caught below.
            const std::u16string type = properties.get_string(*node, threadly::attr::kType, u"node");
            root = threadly::element_registry().create(type);
            // A node that is found but does not load gives the same message as a node that is
            // missing.
            if (!root->load_from_skin(properties, name)) throw Failure("the skin has no node " + node_name);
        } catch (const tessel::NodeNotRegistered& e) {
            throw Failure("no element type \"" + threadly::to_utf8(e.name) + "\"");
        }
        // The texts are assigned before place, so the layout is computed with them already set.
        for (const std::string& assignment : texts) set_text(assignment);
        root->place(threadly::Point{}, size.size);
    }

    // "ID=TEXT": a rich text gets the text with its smileys and links, other elements
    // take it as their text.
    void set_text(const std::string& assignment) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos) throw UsageError("--text is ID=TEXT");
        const std::u16string id = threadly::to_utf16(assignment.substr(0, equals));
        const std::u16string text = threadly::to_utf16(assignment.substr(equals + 1));
        // The root's own id is compared first, and only then are its descendants searched through
        // find_by_id.
        threadly::Element* element = root->id() == id ? root.get() : root->find_by_id(id);
        if (!element) throw Failure("no element with the id " + assignment.substr(0, equals));
        if (auto* rich = dynamic_cast<threadly::RichTextElement*>(element)) {
            // Links use the element's own font with underline turned on; if the element has no
            // font, a null link font is passed along.
            std::shared_ptr<const threadly::FontRep> link_font = rich->font();
            if (link_font) {
                threadly::FontDesc underlined = link_font->desc();
                underlined.underline = true;
                link_font = threadly::font_for(underlined);
            }
            // The old content is cleared first, and the new text is then segmented with the shared
            // smiley table; links are drawn in a fixed opaque blue, 0x1E6FD9.
            rich->clear();
            rich->set_rich_text(text, threadly::SmileyTable::instance(), rich->font(), link_font, rich->color(),
                                threadly::Color{0x1E, 0x6F, 0xD9, 255}, nullptr);
        } else {
            // Non-rich elements are given the text through the root, by id.
            root->set_text_for_id(id, text);
        }
    }
};

const CommandRegistration show_command(
    "show", "show FILE.skin NODE --size WxH [--scale N] [--text ID=TEXT]... --out FILE.png", [](Arguments& args) {
        const auto out = args.option("--out");
        const std::vector<std::string> texts = args.options("--text");
        // --out is checked before read_size, so a missing --out is reported even when --size is
        // also missing.
        if (!out) throw UsageError("show needs --size WxH and --out FILE.png");
        const ShowSize size = read_size(args);
        const auto words =
            args.positional(2, "show FILE.skin NODE --size WxH [--scale N] [--text ID=TEXT]... --out FILE.png");
        LaidOutScreen screen(words[0], words[1], size, texts);
        threadly::RenderSurface surface(size.size);
        // The whole surface first takes the node's outside colour (opaque black by default), so
        // whatever the elements leave undrawn shows that colour in the PNG.
        threadly::fill(surface, threadly::Point{}, size.size,
                       screen.properties.get_color(*screen.node, threadly::attr::kOutsideColor,
                                                   threadly::Color{0, 0, 0, 255}));
        screen.root->draw(surface, threadly::Point{});
        if (!threadly::write_png(*out, surface.bitmap())) throw Failure("cannot write " + *out);
        return 0;
    });

// Prints one line per element, indented two spaces per level. For example, "  {title} 0,20 320x40
// hidden" is a hidden child at depth 1.
void print_layout(const threadly::Element& element, int depth) {
    const threadly::Point at = element.position();
    const threadly::Size size = element.size();
    std::cout << std::string(static_cast<std::size_t>(depth) * 2, ' ') << '{' << threadly::to_utf8(element.id())
              << "} " << at.x << ',' << at.y << ' ' << size.width << 'x' << size.height
              << (element.visible() ? "" : " hidden") << '\n';
    // Children are printed depth first, in child order, right after their parent.
    for (std::size_t i = 0; i < element.child_count(); ++i) print_layout(*element.child(i), depth + 1);
}

const CommandRegistration layout_command(
    "layout", "layout FILE.skin NODE --size WxH [--scale N] [--text ID=TEXT]...", [](Arguments& args) {
        const std::vector<std::string> texts = args.options("--text");
        const ShowSize size = read_size(args);
        const auto words = args.positional(2, "layout FILE.skin NODE --size WxH [--scale N] [--text ID=TEXT]...");
        LaidOutScreen screen(words[0], words[1], size, texts);
        print_layout(*screen.root, 0);
        return 0;
    });

const char* segment_kind_name(threadly::SegmentKind kind) {
    switch (kind) {
        case threadly::SegmentKind::Plain: return "plain";
        case threadly::SegmentKind::Link: return "link";
        case threadly::SegmentKind::Smiley: return "smiley";
    }
    // Reached only for a value outside the three named kinds, which is then printed as plain.
    return "plain";
}

// Smileys come from the names file given, else from the program folder's.
const CommandRegistration segment_command(
    "segment", "segment TEXT [--smileys NAMES.txt]", [](Arguments& args) {
        const auto names_file = args.option("--smileys");
        const auto words = args.positional(1, "segment TEXT [--smileys NAMES.txt]");
        threadly::LanguageDictionary names;
        if (names_file) {
            const std::vector<unsigned char> bytes = read_bytes(*names_file);
            names = threadly::parse_language_text(threadly::decode_language_bytes(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        }
        // The table is built from the dictionary even when no file is given (an empty one then),
        // but it is used only when --smileys was given.
        const threadly::SmileyTable table_from_file(names);
        const threadly::SmileyTable& table = names_file ? table_from_file : threadly::SmileyTable::instance();
        const std::u16string text = threadly::to_utf16(words[0]);
        for (const threadly::Segment& s : threadly::segment(text, table)) {
            // Each line holds the kind, start and length in UTF-16 code units, tab-separated, then
            // the picture name for smileys, then the segment text as a JSON string.
            std::cout << segment_kind_name(s.kind) << '\t' << s.start << '\t' << s.length;
            if (s.kind == threadly::SegmentKind::Smiley)
                std::cout << '\t' << threadly::to_utf8(table.entries()[static_cast<std::size_t>(s.smiley)].picture_name);
            std::cout << '\t' << tools::json_string(text.substr(s.start, s.length)) << '\n';
        }
        return 0;
    });

}  // namespace
