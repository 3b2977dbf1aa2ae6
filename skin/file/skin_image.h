// The skin image: a whole skin file in one buffer, checked once when it is parsed so
// that every lookup afterwards can trust its offsets.
//
// Layout (little-endian, text UTF-16LE, offsets from the start of the file):
//   0  magic: the code units 0x0421 0x043A 0x0438 0x043D
//   8  64 bytes free for the compiler's use
//   72 image offset of the root entry of the top-level tree (0xFFFFFFFF: none)
//   76 number of pictures   80 number of fonts   84 image offset of the name area
//   88 number of strings
//   92 tree entries, nodes, records and names, anywhere, addressed by image offsets.
// A tree entry is: left, right, name (three 32-bit image offsets), then its node.
// The name area holds the picture names, font specifications and strings as
// NUL-terminated texts, one run after the other.
#pragma once

#include "skin/file/node.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace threadly {

inline constexpr std::array<char16_t, 4> kSkinMagic = {0x0421, 0x043A, 0x0438, 0x043D};
inline constexpr std::uint32_t kSkinHeaderSize = 92;
inline constexpr std::uint32_t kSkinRootOffset = 72;
inline constexpr std::uint32_t kSkinPictureCount = 76;
inline constexpr std::uint32_t kSkinFontCount = 80;
inline constexpr std::uint32_t kSkinNameArea = 84;
inline constexpr std::uint32_t kSkinStringCount = 88;
inline constexpr std::uint32_t kTreeEntrySize = 12;

// Limits a sound skin stays far below; a file beyond them is refused.
inline constexpr std::uint32_t kMaxNodeDepth = 100;
inline constexpr std::uint32_t kMaxAttributeNameLength = 1024;
// Elements one node unfolds into (shared child nodes counted each time they appear).
inline constexpr std::uint32_t kMaxTreeNodes = 100000;

// Field positions inside the records (after the 16-bit name offset at 0).
namespace record {
inline constexpr std::uint32_t kIntegerValue = 4;  // integer value, font index
inline constexpr std::uint32_t kPointX = 4;
inline constexpr std::uint32_t kPointY = 6;
inline constexpr std::uint32_t kStringIndex = 2;
inline constexpr std::uint32_t kPicturePoints = 2;  // a.x a.y b.x b.y c.x c.y d.x d.y
inline constexpr std::uint32_t kPictureIndex = 18;
inline constexpr std::uint32_t kPictureFlag = 19;
inline constexpr std::uint32_t kColorRgb = 4;
}  // namespace record

class SkinImage {
public:
    // Checks every offset, record group, name and index; throws tessel::SkinFileDamaged
    // with the reason when anything does not hold.
    static std::shared_ptr<const SkinImage> parse(std::vector<unsigned char> bytes);

    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

    // The top-level node of that name, or null.
    const Node* find_node(std::u16string_view name) const;
    const Node* child_node(std::uint32_t offset) const { return reinterpret_cast<const Node*>(data() + offset); }
    const Node& child(const Node& node, std::size_t i) const { return *child_node(node.child_offset(i)); }

    // The record of that name in a group of the node, or null (binary search).
    const unsigned char* find_record(const Node& node, AttributeGroup group, std::u16string_view name) const;
    // The name of a record.
    std::u16string record_name(const unsigned char* record) const;

    const std::vector<std::u16string>& picture_names() const { return picture_names_; }
    const std::vector<std::u16string>& font_specs() const { return font_specs_; }
    const std::vector<std::u16string>& strings() const { return strings_; }
    // Image offsets of every picture record, for checks against the loaded pictures.
    const std::vector<std::uint32_t>& picture_records() const { return picture_records_; }

    struct TopLevel {
        std::u16string name;
        const Node* node;
    };
    // The top-level nodes in name order.
    std::vector<TopLevel> top_level_nodes() const;

private:
    class Checker;
    SkinImage() = default;

    std::vector<unsigned char> bytes_;
    std::uint32_t root_ = kNoEntry;
    std::vector<std::u16string> picture_names_;
    std::vector<std::u16string> font_specs_;
    std::vector<std::u16string> strings_;
    std::vector<std::uint32_t> picture_records_;
};

}  // namespace threadly
