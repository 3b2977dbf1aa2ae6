// The process-wide map from a node's "type" to the element class built for it.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace threadly {

class Element;

// The type names a skin's child nodes use.
namespace element_type {
inline constexpr std::u16string_view kNode = u"node";
inline constexpr std::u16string_view kText = u"text";
inline constexpr std::u16string_view kColor = u"color";
inline constexpr std::u16string_view kImage = u"image";
inline constexpr std::u16string_view kEdit = u"edit";
inline constexpr std::u16string_view kHTable = u"htable";
inline constexpr std::u16string_view kVTable = u"vtable";
inline constexpr std::u16string_view kButton = u"button";
inline constexpr std::u16string_view kVList = u"vlist";
inline constexpr std::u16string_view kMultinode = u"multinode";
inline constexpr std::u16string_view kProgress = u"progress";
inline constexpr std::u16string_view kLabelEdit = u"label_edit";
inline constexpr std::u16string_view kClip = u"clip";
inline constexpr std::u16string_view kRichText = u"richtext";
}  // namespace element_type

class ElementRegistry {
public:
    using Creator = std::function<std::unique_ptr<Element>()>;

    // Throws tessel::NodeAlreadyRegistered when the name is taken.
    void register_type(std::u16string_view name, Creator creator);
    // Throws tessel::NodeNotRegistered for a name that is not registered.
    std::unique_ptr<Element> create(std::u16string_view name) const;
    // The number of entries removed (0 or 1).
    std::size_t unregister_type(std::u16string_view name);
    bool contains(std::u16string_view name) const { return creators_.find(name) != creators_.end(); }

private:
    std::map<std::u16string, Creator, std::less<>> creators_;
};

// The one registry of the process.
ElementRegistry& element_registry();

// Registers the element classes of the skin engine ("node", "color", "image", "clip",
// "multinode", "htable", "vtable", and the text elements) for its lifetime and removes them, entry by entry, when destroyed.
// The application holds one; so do tools and tests that build element trees.
class SkinElementTypes {
public:
    explicit SkinElementTypes(ElementRegistry& registry = element_registry());
    ~SkinElementTypes();
    SkinElementTypes(const SkinElementTypes&) = delete;
    SkinElementTypes& operator=(const SkinElementTypes&) = delete;

private:
    ElementRegistry& registry_;
};

}  // namespace threadly
