/*
 * Compiles an XML skin source into the binary skin image. run parses the document with pugixml
 * into a tree of SourceNode records, interning each picture file, font spec and string in its own
 * TextTable, numbered in order of first use, and checking names, ranges and picture points as it
 * goes. write then lays out the image: a header with the magic and a mark, every attribute name
 * within the first 64 KiB, the three tables, and for each top-level node a tree entry followed by
 * that node's records and children. The entries are sorted by name and linked into a balanced
 * search tree. A Compiler accumulates state as it works, so compile_skin builds a fresh one for
 * each source; every error is thrown as SkinSourceError.
 */
#include "tools/threadly-skin/skin_compiler.h"

#include "platform/text.h"
#include "skin/draw/picture.h"
#include "skin/file/node.h"
#include "skin/file/skin_image.h"
#include "tools/threadly-skin/png_convert.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

namespace threadly {
namespace {

// ---------------------------------------------------------------------------------
// The source as a tree of plain records.

struct Attribute {
    // Within a node, names are unique per group and are written as offsets to shared name texts.
    std::u16string name;
    // Integer value, font index, string index or picture index.
    std::uint32_t value = 0;
    std::int16_t x = 0, y = 0;                  // point
    std::uint16_t points[8] = {};                // picture: a.x a.y b.x b.y c.x c.y d.x d.y
    std::uint8_t flag = 0;                       // picture
    std::uint8_t rgb[3] = {};                    // colour
};

struct SourceNode {
    std::u16string name;  // top-level nodes only
    // Indexed by AttributeGroup and kept in source order until write_node sorts each list by name.
    std::vector<Attribute> groups[kAttributeGroupCount];
    // Kept in source order, which is also the order they are written in.
    std::vector<std::unique_ptr<SourceNode>> children;
};

// Texts of one table, numbered in order of first use.
class TextTable {
public:
    std::uint32_t index(const std::u16string& text) {
        // A repeated text keeps its first number: "a", "b", "a" get 0, 1, 0, and texts_ holds only
        // "a" and "b".
        const auto [it, added] = numbers_.emplace(text, static_cast<std::uint32_t>(texts_.size()));
        if (added) texts_.push_back(text);
        return it->second;
    }
    const std::vector<std::u16string>& texts() const { return texts_; }

private:
    std::map<std::u16string, std::uint32_t> numbers_;
    std::vector<std::u16string> texts_;
};

[[noreturn]] void fail(const pugi::xml_node& where, const std::string& what) {
    // Gives messages such as `int "width": "abc" is not a number`; the quoted part appears only
    // when the element has a name attribute.
    std::string place = where.name();
    if (const auto name = where.attribute("name")) place += " \"" + std::string(name.value()) + "\"";
    throw SkinSourceError(place + ": " + what);
}

// Accepts an optional sign and then decimal or 0x-prefixed hex digits, which must fill the whole
// text. For example "-0x10" gives -16. Sign and hex are parsed here rather than by from_chars,
// which reads neither into an unsigned value.
std::int64_t parse_integer(const pugi::xml_node& where, const std::string& text, std::int64_t low, std::int64_t high) {
    std::string digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    int base = 10;
    // The size test means a bare "0x" stays decimal and then fails, because the 'x' is left
    // unread.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.erase(0, 2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The magnitude is capped at INT64_MAX, so -9223372036854775807 is the lowest value accepted.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        fail(where, "\"" + text + "\" is not a number");
    // Negation cannot overflow because the magnitude is at most INT64_MAX.
    const std::int64_t signed_value = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    if (signed_value < low || signed_value > high)
        fail(where, "\"" + text + "\" is out of range " + std::to_string(low) + ".." + std::to_string(high));
    return signed_value;
}

// Only absence is an error; an empty value is returned as is, and callers that need text test it
// themselves.
std::string required(const pugi::xml_node& where, const char* attribute) {
    const pugi::xml_attribute a = where.attribute(attribute);
    if (!a) fail(where, std::string("needs the attribute \"") + attribute + "\"");
    return a.value();
}

class Compiler {
public:
    // Only a reference to options is kept, so they must outlive the Compiler.
    explicit Compiler(const SkinCompileOptions& options) : options_(options) {}

    std::vector<unsigned char> run(std::string_view source) {
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_buffer(source.data(), source.size());
        if (!parsed) {
            throw SkinSourceError("not well-formed XML at byte " + std::to_string(parsed.offset) + ": " +
                                  parsed.description());
        }
        // Anything outside elements (comments, text) is skipped, but any element under <skin>
        // other than <node> fails.
        const pugi::xml_node root = document.document_element();
        if (std::string(root.name()) != "skin") throw SkinSourceError("the source must have <skin> at its root");
        // Used only to reject a second top-level node with the same name.
        std::map<std::u16string, bool> names;
        for (const pugi::xml_node child : root.children()) {
            if (child.type() != pugi::node_element) continue;
            if (std::string(child.name()) != "node") fail(child, "only <node> may stand under <skin>");
            auto node = read_node(child, 1);
            if (node->name.empty()) fail(child, "a top-level node needs a \"name\"");
            if (!names.emplace(node->name, true).second) fail(child, "a second top-level node of that name");
            top_level_.push_back(std::move(node));
        }
        return write();
    }

private:
    std::unique_ptr<SourceNode> read_node(const pugi::xml_node& element, std::uint32_t depth) {
        // Top-level nodes are at depth 1, so nesting up to kMaxNodeDepth levels is accepted.
        if (depth > kMaxNodeDepth) fail(element, "nodes nest deeper than " + std::to_string(kMaxNodeDepth));
        auto node = std::make_unique<SourceNode>();
        for (const pugi::xml_attribute a : element.attributes()) {
            // On a <node>, each XML attribute except name becomes a String attribute whose value
            // is interned in the string table.
            if (std::string(a.name()) == "name") {
                if (depth > 1) fail(element, "only top-level nodes have a \"name\"; children use \"id\"");
                node->name = to_utf16(a.value());
                continue;
            }
            Attribute attribute;
            attribute.name = to_utf16(a.name());
            // String indices are written as 16 bits, so indices 0..0xFFFF are allowed.
            attribute.value = index_of(strings_, to_utf16(a.value()), 0xFFFF, element, "strings");
            add(*node, AttributeGroup::String, std::move(attribute), element);
        }
        for (const pugi::xml_node child : element.children()) {
            if (child.type() != pugi::node_element) continue;
            const std::string kind = child.name();
            if (kind == "node") {
                node->children.push_back(read_node(child, depth + 1));
                continue;
            }
            Attribute attribute;
            attribute.name = to_utf16(required(child, "name"));
            if (attribute.name.empty()) fail(child, "an attribute needs a non-empty name");
            AttributeGroup group;
            if (kind == "int") {
                group = AttributeGroup::Integer;
                // Values from INT32_MIN to UINT32_MAX are accepted and stored as their 32-bit
                // pattern, so "-1" and "0xFFFFFFFF" are stored alike.
                attribute.value = static_cast<std::uint32_t>(
                    parse_integer(child, required(child, "value"), std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::uint32_t>::max()));
            } else if (kind == "font") {
                group = AttributeGroup::Font;
                attribute.value = index_of(fonts_, to_utf16(required(child, "spec")), 0xFFFFFFFE, child, "fonts");
            } else if (kind == "point") {
                group = AttributeGroup::Point;
                attribute.x = static_cast<std::int16_t>(parse_integer(child, required(child, "x"), -32768, 32767));
                attribute.y = static_cast<std::int16_t>(parse_integer(child, required(child, "y"), -32768, 32767));
            } else if (kind == "string") {
                group = AttributeGroup::String;
                const pugi::xml_attribute value = child.attribute("value");
                // A value attribute takes precedence over the element's text content.
                const std::string text = value ? value.value() : child.text().get();
                attribute.value = index_of(strings_, to_utf16(text), 0xFFFF, child, "strings");
            } else if (kind == "picture") {
                group = AttributeGroup::Picture;
                read_picture(child, attribute);
            } else if (kind == "color") {
                group = AttributeGroup::Color;
                read_color(child, attribute);
            } else {
                fail(child, "unknown element <" + kind + ">");
            }
            add(*node, group, std::move(attribute), child);
        }
        return node;
    }

    // Names only need to be unique within one group, so an int and a string may share a name. The
    // search is linear over the group.
    static void add(SourceNode& node, AttributeGroup group, Attribute attribute, const pugi::xml_node& where) {
        auto& list = node.groups[static_cast<int>(group)];
        for (const Attribute& other : list) {
            if (other.name == attribute.name) fail(where, "the node has this attribute twice");
        }
        list.push_back(std::move(attribute));
    }

    static std::uint32_t index_of(TextTable& table, const std::u16string& text, std::uint32_t limit,
                                  const pugi::xml_node& where, const char* what) {
        // The text is interned before the limit test, but that test throws, so the compile stops
        // anyway.
        const std::uint32_t index = table.index(text);
        if (index > limit) fail(where, std::string("too many ") + what);
        return index;
    }

    void read_picture(const pugi::xml_node& element, Attribute& attribute) {
        // Defaults: b falls back to a, d to the picture's size, and c to d. For example, with only
        // file="btn" and btn.png at 40x20, a and b are 0,0 and c and d are 40,20.
        const std::string file = required(element, "file");
        if (file.empty()) fail(element, "a picture needs a file name");
        // The picture index is stored in one byte, hence at most 256 distinct files.
        attribute.value = index_of(pictures_, to_utf16(file), 255, element, "pictures (at most 256)");
        // An absent flag is read as "0".
        attribute.flag = static_cast<std::uint8_t>(parse_integer(element, element.attribute("flag").as_string("0"), 0, 255));
        auto point = [&](const char* which, std::int32_t& x, std::int32_t& y) {
            const pugi::xml_attribute a = element.attribute(which);
            if (!a) return false;
            const std::string text = a.value();
            const std::size_t comma = text.find(',');
            if (comma == std::string::npos) fail(element, std::string("\"") + which + "\" must be \"x,y\"");
            // Coordinates are 0..32767, so they fit the uint16 fields they end up in.
            x = static_cast<std::int32_t>(parse_integer(element, text.substr(0, comma), 0, 32767));
            y = static_cast<std::int32_t>(parse_integer(element, text.substr(comma + 1), 0, 32767));
            return true;
        };
        std::int32_t ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0, dx = 0, dy = 0;
        point("a", ax, ay);
        if (!point("b", bx, by)) {
            bx = ax;
            by = ay;
        }
        // d is resolved before c because c defaults to d.
        if (!point("d", dx, dy)) {
            if (!picture_size(element, file, dx, dy)) fail(element, "give \"d\" or put " + file + ".bmp or .png in a picture folder");
        }
        if (!point("c", cx, cy)) {
            cx = dx;
            cy = dy;
        }
        // Catches, for example, a given "c" that lies beyond the picture size taken for d.
        if (!(ax <= bx && bx <= cx && cx <= dx && ay <= by && by <= cy && cy <= dy))
            fail(element, "the points must keep a <= b <= c <= d on both axes");
        const std::int32_t values[8] = {ax, ay, bx, by, cx, cy, dx, dy};
        for (int i = 0; i < 8; ++i) attribute.points[i] = static_cast<std::uint16_t>(values[i]);
    }

    // The size from the header of file.bmp or file.png in the first picture folder that
    // holds either; false when none does. A picture larger than a skin can use fails.
    bool picture_size(const pugi::xml_node& element, const std::string& file, std::int32_t& width,
                      std::int32_t& height) const {
        // Within a folder .bmp is tried before .png, and a folder holding neither is skipped.
        for (const std::string& dir : options_.picture_dirs) {
            std::int64_t w = 0, h = 0;
            std::ifstream bmp(dir + "/" + file + ".bmp", std::ios::binary);
            unsigned char header[26];
            if (bmp && bmp.read(reinterpret_cast<char*>(header), sizeof header)) {
                // The BMP info header holds width at byte 18 and height at byte 22; the 32-bit
                // values are read as signed.
                w = static_cast<std::int32_t>(image_bytes::u32(header + 18));
                h = static_cast<std::int32_t>(image_bytes::u32(header + 22));
                // A negative BMP height means the rows are stored top first, so only its magnitude
                // is the height.
                if (h < 0) h = -h;  // top row first
                // A bad BMP header ends the search at once, without trying later folders.
                if (w <= 0 || h == 0) return false;
            } else {
                std::int32_t png_width = 0, png_height = 0;
                if (!png_size(dir + "/" + file + ".png", png_width, png_height)) continue;
                w = png_width;
                h = png_height;
            }
            // An oversized picture fails the compile instead of returning false, so the message
            // reports its real size.
            if (w > kMaxPictureSide || h > kMaxPictureSide) fail(element, file + ": " + picture_too_large(w, h));
            width = static_cast<std::int32_t>(w);
            height = static_cast<std::int32_t>(h);
            return true;
        }
        return false;
    }

    static void read_color(const pugi::xml_node& element, Attribute& attribute) {
        if (const pugi::xml_attribute value = element.attribute("value")) {
            const std::string text = value.value();
            // For example "#1E6FD9" gives 0x1E, 0x6F, 0xD9; without a value attribute, separate r,
            // g and b attributes are all required.
            if (text.size() != 7 || text[0] != '#') fail(element, "a colour value is written #RRGGBB");
            for (int i = 0; i < 3; ++i) {
                unsigned v = 0;
                const char* begin = text.data() + 1 + 2 * i;
                const auto [end, error] = std::from_chars(begin, begin + 2, v, 16);
                if (error != std::errc() || end != begin + 2) fail(element, "a colour value is written #RRGGBB");
                attribute.rgb[i] = static_cast<std::uint8_t>(v);
            }
            return;
        }
        attribute.rgb[0] = static_cast<std::uint8_t>(parse_integer(element, required(element, "r"), 0, 255));
        attribute.rgb[1] = static_cast<std::uint8_t>(parse_integer(element, required(element, "g"), 0, 255));
        attribute.rgb[2] = static_cast<std::uint8_t>(parse_integer(element, required(element, "b"), 0, 255));
    }

    // -----------------------------------------------------------------------------
    // Writing the image.

    void put16(std::size_t at, std::uint32_t v) {
        // Little-endian: 0x1234 is written as the bytes 0x34, 0x12. Only the low 16 bits of v are
        // used.
        out_[at] = static_cast<unsigned char>(v);
        out_[at + 1] = static_cast<unsigned char>(v >> 8);
    }
    void put32(std::size_t at, std::uint32_t v) {
        // The low half goes first, so the 32-bit value is little-endian too.
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    }
    std::size_t grow(std::size_t n) {
        // Returns where the new zero-filled space starts; callers write into it later through
        // put16 and put32.
        const std::size_t at = out_.size();
        out_.resize(at + n, 0);
        return at;
    }
    // Pads with zeros to the next multiple of 4, so a size of 37 becomes 40.
    void align4() { out_.resize((out_.size() + 3) & ~std::size_t{3}, 0); }
    std::uint32_t offset() const { return static_cast<std::uint32_t>(out_.size()); }

    std::uint32_t put_text(const std::u16string& text) {
        // Reserves one extra code unit, which grow leaves as zero, so "ab" takes 6 bytes including
        // its terminator. Returns the offset where the text starts.
        const std::size_t at = grow(2 * (text.size() + 1));
        for (std::size_t i = 0; i < text.size(); ++i) put16(at + 2 * i, text[i]);
        return static_cast<std::uint32_t>(at);
    }

    void collect_names(const SourceNode& node) {
        for (const auto& group : node.groups) {
            // The map keeps each name once, sorted; the 0 is replaced with its offset in write.
            for (const Attribute& a : group) attribute_names_.emplace(a.name, 0);
        }
        for (const auto& child : node.children) collect_names(*child);
    }

    std::vector<unsigned char> write() {
        // The header is zero-filled first; its count, name-area and root fields are filled in
        // later.
        grow(kSkinHeaderSize);
        for (std::size_t i = 0; i < kSkinMagic.size(); ++i) put16(2 * i, kSkinMagic[i]);
        const std::u16string mark = u"threadly-skin 1";
        for (std::size_t i = 0; i < mark.size(); ++i) put16(8 + 2 * i, mark[i]);

        // Attribute names first: records reach them by 16-bit offsets.
        for (const auto& node : top_level_) collect_names(*node);
        // Names are written in sorted map order, each starting right after the one before.
        for (auto& [name, at] : attribute_names_) at = put_text(name);
        // Tested once all names are written: if the end is within 64 KiB, every name offset fits
        // the 16-bit field that records use.
        if (out_.size() > 0x10000) throw SkinSourceError("the attribute names do not fit the first 64 KiB");

        put32(kSkinPictureCount, static_cast<std::uint32_t>(pictures_.texts().size()));
        put32(kSkinFontCount, static_cast<std::uint32_t>(fonts_.texts().size()));
        put32(kSkinStringCount, static_cast<std::uint32_t>(strings_.texts().size()));
        put32(kSkinNameArea, offset());
        // The tables follow one another, pictures then fonts then strings, each in index order,
        // starting at the name-area offset.
        for (const auto* table : {&pictures_, &fonts_, &strings_}) {
            for (const std::u16string& text : table->texts()) put_text(text);
        }

        // The top-level tree: a balanced search tree over the names in code-unit order.
        std::sort(top_level_.begin(), top_level_.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
        std::vector<std::uint32_t> name_offsets;
        // All top-level names are written before any entry, so the entries and nodes that follow
        // are contiguous.
        for (const auto& node : top_level_) name_offsets.push_back(put_text(node->name));
        std::vector<std::uint32_t> entries;
        for (std::size_t i = 0; i < top_level_.size(); ++i) {
            align4();
            // Each entry holds the left link at +0, the right link at +4 and the name offset at
            // +8; link fills the two links once every entry exists.
            const std::size_t at = grow(kTreeEntrySize);
            entries.push_back(static_cast<std::uint32_t>(at));
            put32(at + 8, name_offsets[i]);
            // The node's own data follows its entry directly.
            write_node(*top_level_[i]);
        }
        put32(kSkinRootOffset, link(entries, 0, entries.size()));
        return std::move(out_);
    }

    // Links the entries [begin, end) under their middle one; returns its offset.
    std::uint32_t link(const std::vector<std::uint32_t>& entries, std::size_t begin, std::size_t end) {
        // An empty range is written as kNoEntry, which is how leaf links end.
        if (begin >= end) return kNoEntry;
        // With 5 entries the root is entry 2; its left subtree [0,2) is rooted at entry 1, with
        // entry 0 below it, and its right subtree [3,5) at entry 4, with entry 3 below it.
        const std::size_t middle = begin + (end - begin) / 2;
        put32(entries[middle], link(entries, begin, middle));
        put32(entries[middle] + 4, link(entries, middle + 1, end));
        return entries[middle];
    }

    std::uint32_t write_node(SourceNode& node) {
        // A node is laid out as its header, then one 4-byte offset per child, then the records
        // group by group, then the children's own nodes.
        const std::uint32_t start = offset();
        const std::size_t children = node.children.size();
        if (children > 0xFFFF) throw SkinSourceError("a node has more than 65535 children");
        std::size_t size = kNodeHeaderSize + 4 * children;
        std::uint32_t bounds[kAttributeGroupCount + 1];
        for (int g = 0; g < kAttributeGroupCount; ++g) {
            // bounds[g] is the offset from the node's start where group g begins, and the last
            // bound is the end. For example, with two children and three integers, group 0 spans
            // kNodeHeaderSize+8 up to that plus 3*kRecordSize[0].
            bounds[g] = static_cast<std::uint32_t>(size);
            size += node.groups[g].size() * kRecordSize[g];
        }
        bounds[kAttributeGroupCount] = static_cast<std::uint32_t>(size);
        // The bounds are written as 16 bits, so the whole fixed part of a node must fit in 64 KiB.
        if (size > 0xFFFF) throw SkinSourceError("a node's attributes do not fit 64 KiB");
        grow(size);
        for (int i = 0; i <= kAttributeGroupCount; ++i) put16(start + 2 * i, bounds[i]);
        // The child count sits at byte 14 of the header, right after the group bounds.
        put16(start + 14, static_cast<std::uint32_t>(children));

        for (int g = 0; g < kAttributeGroupCount; ++g) {
            auto& list = node.groups[g];
            // Each group is sorted by name in code-unit order, the same order as the name texts.
            std::sort(list.begin(), list.end(), [](const Attribute& a, const Attribute& b) { return a.name < b.name; });
            for (std::size_t i = 0; i < list.size(); ++i) {
                const Attribute& a = list[i];
                const std::size_t at = start + bounds[g] + i * kRecordSize[g];
                // at cannot miss, because collect_names visited every attribute of every node
                // before writing began.
                put16(at, attribute_names_.at(a.name));
                switch (static_cast<AttributeGroup>(g)) {
                    case AttributeGroup::Integer:
                    case AttributeGroup::Font: put32(at + record::kIntegerValue, a.value); break;
                    case AttributeGroup::Point:
                        put16(at + record::kPointX, static_cast<std::uint16_t>(a.x));
                        put16(at + record::kPointY, static_cast<std::uint16_t>(a.y));
                        break;
                    case AttributeGroup::String: put16(at + record::kStringIndex, a.value); break;
                    case AttributeGroup::Picture:
                        for (int p = 0; p < 8; ++p) put16(at + record::kPicturePoints + 2 * p, a.points[p]);
                        // The index fits in one byte because read_picture capped it at 255.
                        out_[at + record::kPictureIndex] = static_cast<unsigned char>(a.value);
                        out_[at + record::kPictureFlag] = a.flag;
                        break;
                    case AttributeGroup::Color:
                        for (int c = 0; c < 3; ++c) out_[at + record::kColorRgb + c] = a.rgb[c];
                        break;
                }
            }
        }
        for (std::size_t i = 0; i < children; ++i) {
            // Each child starts on a 4-byte boundary and is written depth first. Its offset goes
            // into the slot reserved for it in the parent's header area.
            align4();
            const std::uint32_t child = write_node(*node.children[i]);
            put32(start + kNodeHeaderSize + 4 * i, child);
        }
        return start;
    }

    const SkinCompileOptions& options_;
    std::vector<std::unique_ptr<SourceNode>> top_level_;
    TextTable pictures_, fonts_, strings_;
    std::map<std::u16string, std::uint32_t> attribute_names_;
    std::vector<unsigned char> out_;
};

}  // namespace

// A fresh Compiler for each call, so tables and output never carry over from one source to the
// next.
std::vector<unsigned char> compile_skin(std::string_view source, const SkinCompileOptions& options) {
    return Compiler(options).run(source);
}

}  // namespace threadly
