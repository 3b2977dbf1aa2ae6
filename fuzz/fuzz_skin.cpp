// The skin loader on arbitrary bytes: a damaged file is refused with
// tessel::SkinFileDamaged; a file that loads is walked end to end (every top-level
// node, every record lookup, an element tree built from each node).
#include "skin/elements/element.h"
#include "skin/elements/element_registry.h"
#include "skin/file/properties.h"
#include "skin/file/skin_image.h"
#include "skin/tessel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace threadly;

void walk(const SkinImage& image, const Node& node, std::uint32_t& budget) {
    if (budget == 0) return;
    --budget;
    for (int g = 0; g < kAttributeGroupCount; ++g) {
        const auto group = static_cast<AttributeGroup>(g);
        for (std::uint32_t i = 0; i < node.group_count(group); ++i) {
            const unsigned char* rec = node.group_begin(group) + i * kRecordSize[g];
            const std::u16string name = image.record_name(rec);
            if (image.find_record(node, group, name) == nullptr) __builtin_trap();  // sorted names must be found
        }
    }
    for (std::size_t i = 0; i < node.child_count(); ++i) walk(image, image.child(node, i), budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SkinElementTypes types;
    std::vector<unsigned char> bytes(data, data + size);
    try {
        const auto image = SkinImage::parse(bytes);
        std::uint32_t budget = 100000;
        for (const SkinImage::TopLevel& top : image->top_level_nodes()) {
            if (image->find_node(top.name) == nullptr) continue;  // an unordered tree may hide names
            walk(*image, *top.node, budget);
        }
    } catch (const tessel::SkinFileDamaged&) {
        return 0;
    }
    // Skins without pictures load whole; build each top-level node's element tree.
    Properties properties;
    if (!properties.load_skin_bytes(std::move(bytes), "/nonexistent", 1)) return 0;
    for (const SkinImage::TopLevel& top : properties.skin()->image->top_level_nodes()) {
        Element root;
        try {
            root.load_from_skin(properties, top.name);
        } catch (const tessel::NodeNotRegistered&) {
        }
    }
    return 0;
}
