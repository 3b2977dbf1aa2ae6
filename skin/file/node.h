// Nodes and attribute records of a skin image, read in place.
//
// A node is a header of eight unsigned 16-bit fields (the bounds of its six attribute
// groups, relative to the node's own start, and its child count) followed by the
// 32-bit image offsets of its children. Each group is a packed array of fixed-size
// records sorted by name in UTF-16 code-unit order; every record begins with the
// 16-bit image offset of its NUL-terminated name. All integers are little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace threadly {

namespace image_bytes {

inline std::uint16_t u16(const unsigned char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline std::int16_t i16(const unsigned char* p) {
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline std::uint32_t u32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace image_bytes

// The attribute groups in the order of the node header.
enum class AttributeGroup : int { Integer = 0, Font = 1, Point = 2, String = 3, Picture = 4, Color = 5 };
inline constexpr int kAttributeGroupCount = 6;

// Size of one record of each group.
inline constexpr std::uint32_t kRecordSize[kAttributeGroupCount] = {8, 8, 8, 4, 20, 8};

inline constexpr std::uint32_t kNodeHeaderSize = 16;
inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

// A node as it lies in the image. Only ever reached through a pointer into a
// validated image; the records after the header are read relative to it.
class Node {
public:
    const unsigned char* bytes() const { return header_; }
    std::uint16_t field(int i) const { return image_bytes::u16(header_ + 2 * i); }
    std::uint16_t child_count() const { return field(7); }
    std::uint32_t child_offset(std::size_t i) const { return image_bytes::u32(header_ + kNodeHeaderSize + 4 * i); }

    const unsigned char* group_begin(AttributeGroup g) const { return header_ + field(static_cast<int>(g)); }
    std::uint32_t group_count(AttributeGroup g) const {
        const int i = static_cast<int>(g);
        return static_cast<std::uint32_t>(field(i + 1) - field(i)) / kRecordSize[i];
    }
    bool has_group(AttributeGroup g) const { return group_count(g) != 0; }

private:
    unsigned char header_[kNodeHeaderSize];
};

static_assert(sizeof(Node) == kNodeHeaderSize && alignof(Node) == 1);

// Compares a name with the NUL-terminated UTF-16 name at p, by code unit; a prefix
// sorts first. Negative, zero or positive as for strcmp.
inline int compare_name(std::u16string_view wanted, const unsigned char* p) {
    for (std::size_t i = 0;; ++i, p += 2) {
        const char16_t unit = image_bytes::u16(p);
        if (i == wanted.size()) return unit == 0 ? 0 : -1;
        if (unit == 0) return 1;
        if (wanted[i] != unit) return wanted[i] < unit ? -1 : 1;
    }
}

}  // namespace threadly
