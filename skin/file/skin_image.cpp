/*
 * Parses a skin file by moving its bytes into a SkinImage and running one Checker over them, which
 * throws tessel::SkinFileDamaged at the first problem it meets. The Checker first reads the header
 * and the name area into the picture, font and string tables. It then walks the top-level tree and
 * every node reachable from it, checking bounds, record groups, name order, and indices against
 * those tables. Its sets of checked names, node states and unfolded counts are shared across all
 * top-level entries, so a shared node is checked once. After parse, the lookups read offsets
 * without further checks.
 */
#include "skin/file/skin_image.h"

#include "platform/text.h"
#include "skin/tessel.h"

#include <unordered_map>
#include <unordered_set>

namespace threadly {

using image_bytes::i16;
using image_bytes::u16;
using image_bytes::u32;

// One pass over everything reachable from the header. Shared nodes are checked once;
// a node met again while its own subtree is being checked is a cycle.
class SkinImage::Checker {
public:
    explicit Checker(SkinImage& image) : image_(image), data_(image.bytes_.data()), size_(image.bytes_.size()) {}

    void run() {
        if (size_ < kSkinHeaderSize) fail(u"the file is shorter than its header");
        for (std::size_t i = 0; i < kSkinMagic.size(); ++i) {
            if (u16(data_ + 2 * i) != kSkinMagic[i]) fail(u"the file does not begin with the skin magic");
        }
        // Read before check_tree, which starts from it; the checker fills the image's fields as it
        // goes.
        image_.root_ = u32(data_ + kSkinRootOffset);
        // The name area is read first because check_value compares font, string and picture
        // indices against the sizes of the tables it fills.
        read_name_area();
        check_tree();
    }

private:
    [[noreturn]] static void fail(std::u16string reason) { throw tessel::SkinFileDamaged{std::move(reason)}; }

    static std::u16string at(std::uint64_t offset) { return u" at " + number_text(static_cast<std::int64_t>(offset)); }

    // Length of the NUL-terminated text at an offset; it must end inside the file.
    std::uint64_t text_length(std::uint64_t offset, std::uint64_t limit) const {
        if (offset < kSkinHeaderSize) fail(u"a text lies inside the header" + at(offset));
        // limit counts code units before the NUL, and p + 2 <= size_ keeps every two-byte read
        // inside the buffer. With limit 1024, a name of 1024 units followed by a NUL passes,
        // because the NUL is found before the limit test; 1025 units fail.
        for (std::uint64_t p = offset, n = 0; p + 2 <= size_; p += 2, ++n) {
            if (u16(data_ + p) == 0) return n;
            if (n >= limit) fail(u"a name is too long" + at(offset));
        }
        // Reached only when no NUL lies before the end of the buffer; fail never returns, so no
        // value is needed.
        fail(u"a text runs past the end of the file" + at(offset));
    }

    std::u16string text(std::uint64_t offset, std::uint64_t length) const {
        std::u16string s(static_cast<std::size_t>(length), u'\0');
        // These reads need no bounds checks only because text_length has already found the NUL at
        // offset + 2 * length.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(u16(data_ + offset + 2 * i));
        return s;
    }

    void read_name_area() {
        // offset is 64-bit so that adding text sizes cannot wrap before text_length refuses a
        // position past the end.
        std::uint64_t offset = u32(data_ + kSkinNameArea);
        auto read_run = [&](std::uint32_t count, std::vector<std::u16string>& out) {
            // Every text takes at least two bytes, so a count beyond the file fails early.
            for (std::uint32_t i = 0; i < count; ++i) {
                // These texts have no length limit; only the end of the file bounds them.
                const std::uint64_t length = text_length(offset, UINT64_MAX);
                out.push_back(text(offset, length));
                // Skips the text and its NUL: a 2-unit text moves offset on by 6 bytes.
                offset += 2 * (length + 1);
            }
        };
        // The three runs follow each other in this order: picture names, font specifications,
        // strings.
        read_run(u32(data_ + kSkinPictureCount), image_.picture_names_);
        read_run(u32(data_ + kSkinFontCount), image_.font_specs_);
        read_run(u32(data_ + kSkinStringCount), image_.strings_);
    }

    // Attribute names are checked once each, however many records share them.
    void check_name(std::uint32_t offset) {
        if (names_.contains(offset)) return;
        text_length(offset, kMaxAttributeNameLength);
        names_.insert(offset);
    }

    void check_tree() {
        // No root means an empty tree and nothing further to check.
        if (image_.root_ == kNoEntry) return;
        std::unordered_set<std::uint32_t> entries;
        std::vector<std::uint32_t> pending{image_.root_};
        while (!pending.empty()) {
            const std::uint32_t entry = pending.back();
            pending.pop_back();
            // Any entry reached twice fails, whether or not it forms a cycle, so each entry has
            // one parent only.
            if (!entries.insert(entry).second) fail(u"the top-level tree meets an entry twice" + at(entry));
            // The sum is computed in 64 bits, so an entry near the top of the 32-bit range cannot
            // wrap past the size test.
            if (entry < kSkinHeaderSize || std::uint64_t{entry} + kTreeEntrySize > size_)
                fail(u"a top-level entry lies outside the file" + at(entry));
            // The entry's name offset sits at byte 8, after the left and right offsets.
            check_name(u32(data_ + entry + 8));
            // The entry's node follows its 12 bytes directly.
            check_node(entry + kTreeEntrySize);
            for (std::uint32_t side : {u32(data_ + entry), u32(data_ + entry + 4)}) {
                if (side != kNoEntry) pending.push_back(side);
            }
        }
    }

    // Depth-first over the child lists without recursion: a skin from outside must not
    // be able to exhaust the stack.
    void check_node(std::uint64_t root) {
        enum : std::uint8_t { kInProgress = 1, kDone = 2 };
        // The node offset arrives as a 64-bit sum, and a value past the 32-bit range cannot be a
        // node.
        if (root > UINT32_MAX) fail(u"a node lies outside the file" + at(root));
        // A node already checked from an earlier top-level entry is not walked again.
        if (const auto found = state_.find(static_cast<std::uint32_t>(root)); found != state_.end()) return;
        struct Frame {
            std::uint32_t offset;
            std::uint32_t next_child;
        };
        std::vector<Frame> stack;
        auto enter = [&](std::uint32_t offset) {
            // At most kMaxNodeDepth nodes stand on the stack at once; entering one more fails.
            if (stack.size() >= kMaxNodeDepth) fail(u"the nodes nest too deep" + at(offset));
            // Records, and with them the node's header, are checked before the node is marked or
            // its child list is read. So child_node and child_count below only ever see a node
            // that lies inside the file.
            check_records(offset);
            state_[offset] = kInProgress;
            stack.push_back(Frame{offset, 0});
        };
        enter(static_cast<std::uint32_t>(root));
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Node& node = *image_.child_node(frame.offset);
            // All children of this node are done at this point, so each has its count in
            // expanded_.
            if (frame.next_child == node.child_count()) {
                // Children may be shared: count the tree an element load would build.
                std::uint64_t total = 1;
                // Example: a node whose two children are the same node of 3 elements unfolds into
                // 1 + 3 + 3 = 7.
                for (std::size_t i = 0; i < node.child_count(); ++i) total += expanded_[node.child_offset(i)];
                // The sum is taken in 64 bits and checked before it is stored, so the 32-bit store
                // always fits.
                if (total > kMaxTreeNodes) fail(u"a node unfolds into too many elements" + at(frame.offset));
                expanded_[frame.offset] = static_cast<std::uint32_t>(total);
                state_[frame.offset] = kDone;
                stack.pop_back();
                continue;
            }
            // The child index moves on before enter, because its push can move the stack and leave
            // frame dangling.
            const std::uint32_t child = node.child_offset(frame.next_child++);
            const auto found = state_.find(child);
            // A child that is already done is not walked again, but it still counts in its
            // parent's total.
            if (found != state_.end() && found->second == kDone) continue;
            // A child still in progress is on the stack, so it is an ancestor of this node.
            if (found != state_.end()) fail(u"a node contains itself" + at(child));
            enter(child);
        }
    }

    void check_records(std::uint32_t offset) {
        if (offset < kSkinHeaderSize || std::uint64_t{offset} + kNodeHeaderSize > size_)
            fail(u"a node lies outside the file" + at(offset));
        const Node& node = *image_.child_node(offset);
        // Attributes start at field 0, after the node header and one 4-byte offset per child. A
        // node with 3 children needs field 0 to be at least the header size plus 12.
        if (node.field(0) < kNodeHeaderSize + 4u * node.child_count())
            fail(u"a node's attributes overlap its child list" + at(offset));
        for (int i = 0; i < kAttributeGroupCount; ++i) {
            // Group i spans from field i to field i + 1; these spans must not go backwards and
            // must hold whole records.
            if (node.field(i + 1) < node.field(i)) fail(u"a node's attribute groups are out of order" + at(offset));
            if ((node.field(i + 1) - node.field(i)) % kRecordSize[i] != 0)
                fail(u"an attribute group is not made of whole records" + at(offset));
        }
        // Field 6 is taken as the end of the attributes, counted from the node's own offset.
        if (std::uint64_t{offset} + node.field(6) > size_) fail(u"a node's attributes run past the end" + at(offset));

        for (int g = 0; g < kAttributeGroupCount; ++g) {
            const auto group = static_cast<AttributeGroup>(g);
            const unsigned char* begin = node.group_begin(group);
            const unsigned char* previous = nullptr;
            for (std::uint32_t i = 0; i < node.group_count(group); ++i) {
                const unsigned char* rec = begin + i * kRecordSize[g];
                const std::uint32_t rec_offset = static_cast<std::uint32_t>(rec - data_);
                // The name is checked before compare_names reads it, so both names compared below
                // are known to end inside the file.
                check_name(u16(rec));
                // Names must ascend within a group for find_record's binary search; equal
                // neighbours pass.
                if (previous && compare_names(u16(previous), u16(rec)) > 0)
                    fail(u"attribute names are not sorted" + at(rec_offset));
                previous = rec;
                check_value(group, rec, rec_offset);
            }
        }
    }

    int compare_names(std::uint32_t a, std::uint32_t b) const {
        for (;; a += 2, b += 2) {
            const char16_t x = u16(data_ + a), y = u16(data_ + b);
            // Compares by code unit value; a name that is a prefix of the other sorts first,
            // because its NUL is the smaller unit.
            if (x != y) return x < y ? -1 : 1;
            if (x == 0) return 0;
        }
    }

    void check_value(AttributeGroup group, const unsigned char* rec, std::uint32_t rec_offset) {
        switch (group) {
            case AttributeGroup::Font:
                // PropertiesImpl::load makes one font per specification, so this bound makes every
                // font record's index valid there.
                if (u32(rec + record::kIntegerValue) >= image_.font_specs_.size())
                    fail(u"a font index lies outside the font table" + at(rec_offset));
                break;
            case AttributeGroup::String:
                if (u16(rec + record::kStringIndex) >= image_.strings_.size())
                    fail(u"a string index lies outside the string table" + at(rec_offset));
                break;
            case AttributeGroup::Picture: {
                if (rec[record::kPictureIndex] >= image_.picture_names_.size())
                    fail(u"a picture index lies outside the picture table" + at(rec_offset));
                const unsigned char* p = rec + record::kPicturePoints;
                for (int axis = 0; axis < 2; ++axis) {
                    // Per axis, a, b and d are unsigned and c is signed; the chain a <= b <= c
                    // then also keeps c from being negative. Example: x values 0, 4, 10, 12 pass,
                    // while 0, 4, 3, 12 fail.
                    const std::int32_t a = u16(p + 2 * axis), b = u16(p + 4 + 2 * axis);
                    const std::int32_t c = i16(p + 8 + 2 * axis), d = u16(p + 12 + 2 * axis);
                    if (!(a <= b && b <= c && c <= d)) fail(u"a picture part is out of order" + at(rec_offset));
                }
                // Kept for PropertiesImpl::load, which checks each part against the size of its
                // loaded picture.
                image_.picture_records_.push_back(rec_offset);
                break;
            }
            // Other groups get no check beyond being whole records.
            default: break;
        }
    }

    SkinImage& image_;
    const unsigned char* data_;
    std::size_t size_;
    // Offsets of attribute names already checked.
    std::unordered_set<std::uint32_t> names_;
    // Each node offset met so far: in progress while on the walk's stack, done afterwards.
    std::unordered_map<std::uint32_t, std::uint8_t> state_;
    // The number of elements each done node unfolds into, itself included.
    std::unordered_map<std::uint32_t, std::uint32_t> expanded_;
};

std::shared_ptr<const SkinImage> SkinImage::parse(std::vector<unsigned char> bytes) {
    // Built with new because the constructor is private; if run throws, the shared_ptr frees the
    // image as the exception leaves.
    std::shared_ptr<SkinImage> image(new SkinImage());
    image->bytes_ = std::move(bytes);
    Checker(*image).run();
    return image;
}

const Node* SkinImage::find_node(std::u16string_view name) const {
    std::uint32_t entry = root_;
    while (entry != kNoEntry) {
        const unsigned char* e = data() + entry;
        // Smaller names go left through the offset at byte 0, larger ones go right through byte 4.
        const int order = compare_name(name, data() + u32(e + 8));
        if (order == 0) return child_node(entry + kTreeEntrySize);
        entry = order < 0 ? u32(e) : u32(e + 4);
    }
    return nullptr;
}

const unsigned char* SkinImage::find_record(const Node& node, AttributeGroup group, std::u16string_view name) const {
    const unsigned char* begin = node.group_begin(group);
    const std::uint32_t size = kRecordSize[static_cast<int>(group)];
    std::uint32_t lower = 0, upper = node.group_count(group);
    while (lower < upper) {
        // Searches the half-open range [lower, upper): with 5 records the first probe is index 2.
        const std::uint32_t middle = (lower + upper) / 2;
        const unsigned char* rec = begin + middle * size;
        const int order = compare_name(name, data() + u16(rec));
        if (order == 0) return rec;
        if (order < 0) {
            upper = middle;
        } else {
            lower = middle + 1;
        }
    }
    return nullptr;
}

std::u16string SkinImage::record_name(const unsigned char* record) const {
    std::u16string name;
    // Reads the name at the record's 16-bit offset up to its NUL; the checker proved every record
    // name ends inside the file.
    for (const unsigned char* p = data() + u16(record); u16(p) != 0; p += 2) name += static_cast<char16_t>(u16(p));
    return name;
}

std::vector<SkinImage::TopLevel> SkinImage::top_level_nodes() const {
    std::vector<TopLevel> nodes;
    std::vector<std::uint32_t> stack;
    std::uint32_t entry = root_;
    // In-order walk with an explicit stack: go down the left links pushing each entry, pop one,
    // emit it, then move on to its right subtree.
    while (entry != kNoEntry || !stack.empty()) {
        while (entry != kNoEntry) {
            stack.push_back(entry);
            entry = u32(data() + entry);
        }
        entry = stack.back();
        stack.pop_back();
        std::u16string name;
        for (const unsigned char* p = data() + u32(data() + entry + 8); u16(p) != 0; p += 2)
            name += static_cast<char16_t>(u16(p));
        nodes.push_back(TopLevel{std::move(name), child_node(entry + kTreeEntrySize)});
        entry = u32(data() + entry + 4);
    }
    return nodes;
}

}  // namespace threadly
