/*
 * Turns a parsed skin image back into XML source with pugixml. dump_skin parses the bytes and
 * writes one named <node> per top-level node, then hands each one to a Dumper. The Dumper writes a
 * node's attribute records group by group and then recurses into its children in stored order.
 * String records whose names pass is_plain_name become XML attributes of the <node>, and every
 * other record becomes a typed child element. The Dumper only holds a reference to the image, so
 * the image must outlive it.
 */
#include "platform/text.h"
#include "skin/file/node.h"
#include "skin/file/skin_image.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>

namespace threadly {
namespace {

using image_bytes::i16;
using image_bytes::u16;
using image_bytes::u32;

// Names that can stand as XML attributes of <node>.
bool is_plain_name(const std::u16string& name) {
    // "name" is refused because the <node> already uses that attribute for its own name, so a
    // string record called "name" has to go below as a <string> element.
    if (name.empty() || name == u"name") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // Only letters, underscore and digits are allowed, and a digit may not come first:
        // "anchor_x" passes, while "2d" and "a-b" fail.
        if (!(letter || (i > 0 && digit))) return false;
    }
    return true;
}

// Writes the first three bytes as uppercase hex, so bytes 30, 42, 56 give "#1E2A38". The buffer
// fits '#', six digits and the terminator.
std::string hex_color(const unsigned char* rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
    return text;
}

class Dumper {
public:
    explicit Dumper(const SkinImage& image) : image_(image) {}

    void write_node(pugi::xml_node out, const Node& node) {
        // Strings that read as plain XML attributes stay on the <node>; the rest below.
        const unsigned char* strings = node.group_begin(AttributeGroup::String);
        // First pass: the plain-named strings become attributes before any child element is
        // appended.
        for (std::uint32_t i = 0; i < node.group_count(AttributeGroup::String); ++i) {
            const unsigned char* rec = strings + i * kRecordSize[static_cast<int>(AttributeGroup::String)];
            const std::u16string name = image_.record_name(rec);
            if (!is_plain_name(name)) continue;
            out.append_attribute(to_utf8(name).c_str()) = text(image_.strings()[u16(rec + record::kStringIndex)]).c_str();
        }
        // Second pass, over every group in group order. It skips exactly the strings the first
        // pass placed, so each record is written once.
        for (int g = 0; g < kAttributeGroupCount; ++g) {
            const auto group = static_cast<AttributeGroup>(g);
            for (std::uint32_t i = 0; i < node.group_count(group); ++i) {
                const unsigned char* rec = node.group_begin(group) + i * kRecordSize[g];
                const std::u16string name = image_.record_name(rec);
                if (group == AttributeGroup::String && is_plain_name(name)) continue;
                attribute(out, group, to_utf8(name), rec);
            }
        }
        // Children come after all attributes, each as a nested <node> without a name attribute.
        for (std::size_t i = 0; i < node.child_count(); ++i) write_node(out.append_child("node"), image_.child(node, i));
    }

private:
    static std::string text(const std::u16string& s) { return to_utf8(s); }

    void attribute(pugi::xml_node out, AttributeGroup group, const std::string& name, const unsigned char* rec) {
        pugi::xml_node a;
        switch (group) {
            case AttributeGroup::Integer:
                a = out.append_child("int");
                a.append_attribute("name") = name.c_str();
                a.append_attribute("value") = std::to_string(u32(rec + record::kIntegerValue)).c_str();
                break;
            case AttributeGroup::Font:
                a = out.append_child("font");
                a.append_attribute("name") = name.c_str();
                // A font record reuses the integer value slot as an index into the image's font
                // spec table.
                a.append_attribute("spec") = text(image_.font_specs()[u32(rec + record::kIntegerValue)]).c_str();
                break;
            case AttributeGroup::Point:
                a = out.append_child("point");
                a.append_attribute("name") = name.c_str();
                a.append_attribute("x") = i16(rec + record::kPointX);
                a.append_attribute("y") = i16(rec + record::kPointY);
                break;
            case AttributeGroup::String:
                a = out.append_child("string");
                a.append_attribute("name") = name.c_str();
                a.append_attribute("value") = text(image_.strings()[u16(rec + record::kStringIndex)]).c_str();
                break;
            case AttributeGroup::Picture: {
                a = out.append_child("picture");
                a.append_attribute("name") = name.c_str();
                // The picture index is one byte read straight from the record.
                a.append_attribute("file") = text(image_.picture_names()[rec[record::kPictureIndex]]).c_str();
                const unsigned char* p = rec + record::kPicturePoints;
                const char* labels[4] = {"a", "b", "c", "d"};
                for (int k = 0; k < 4; ++k) {
                    // a, b and d are unsigned 16-bit pairs at offsets 0, 4 and 12. c is a signed
                    // pair at offsets 8 and 10, so only c can print negative.
                    const std::int32_t x = k == 2 ? i16(p + 8) : u16(p + 4 * k);
                    const std::int32_t y = k == 2 ? i16(p + 10) : u16(p + 4 * k + 2);
                    a.append_attribute(labels[k]) = (std::to_string(x) + "," + std::to_string(y)).c_str();
                }
                // A zero flag is left out of the output.
                if (rec[record::kPictureFlag] != 0) a.append_attribute("flag") = rec[record::kPictureFlag];
                break;
            }
            case AttributeGroup::Color:
                a = out.append_child("color");
                a.append_attribute("name") = name.c_str();
                a.append_attribute("value") = hex_color(rec + record::kColorRgb).c_str();
                break;
        }
    }

    const SkinImage& image_;
};

}  // namespace

std::string dump_skin(const std::vector<unsigned char>& bytes) {
    const auto image = SkinImage::parse(bytes);
    pugi::xml_document document;
    pugi::xml_node skin = document.append_child("skin");
    Dumper dumper(*image);
    for (const SkinImage::TopLevel& top : image->top_level_nodes()) {
        pugi::xml_node out = skin.append_child("node");
        out.append_attribute("name") = to_utf8(top.name).c_str();
        dumper.write_node(out, *top.node);
    }
    std::ostringstream text;
    // Saved as UTF-8 with a two-space indent per level.
    document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    return text.str();
}

}  // namespace threadly
