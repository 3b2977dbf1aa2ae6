/*
 * Keeps a map from an element type name to a function that builds a new element of that class.
 * register_type adds an entry and refuses a name already present, create looks the name up and
 * calls its creator, and unregister_type removes it. element_registry hands out one shared
 * registry. SkinElementTypes registers the built-in element classes from a fixed table in its
 * constructor, undoing any partial registration if one fails, and removes every name in the table
 * in its destructor.
 */
#include "skin/elements/element_registry.h"

#include "skin/elements/clip_element.h"
#include "skin/elements/color_element.h"
#include "skin/elements/element.h"
#include "skin/elements/image_element.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/table_element.h"
#include "skin/elements/text_element.h"
#include "skin/tessel.h"

namespace threadly {
namespace {

// A separate instantiation per class gives each one a plain function pointer, which lets the table
// below be constexpr.
template <class T>
std::unique_ptr<Element> make_element() {
    return std::make_unique<T>();
}

struct SkinType {
    std::u16string_view name;
    std::unique_ptr<Element> (*create)();
};

constexpr SkinType kSkinTypes[] = {
    {element_type::kNode, &make_element<Element>},
    {element_type::kColor, &make_element<ColorElement>},
    {element_type::kImage, &make_element<ImageElement>},
    {element_type::kClip, &make_element<ClipElement>},
    {element_type::kMultinode, &make_element<MultinodeElement>},
    {element_type::kHTable, &make_element<HTableElement>},
    {element_type::kVTable, &make_element<VTableElement>},
    {element_type::kText, &make_element<TextElement>},
    {element_type::kRichText, &make_element<RichTextElement>},
};

}  // namespace

void ElementRegistry::register_type(std::u16string_view name, Creator creator) {
    // emplace never replaces an existing entry; a false second means the name was taken and the
    // earlier creator is kept.
    if (!creators_.emplace(std::u16string(name), std::move(creator)).second)
        throw tessel::NodeAlreadyRegistered{std::u16string(name)};
}

std::unique_ptr<Element> ElementRegistry::create(std::u16string_view name) const {
    // The transparent std::less<> comparator lets the string_view be looked up without building a
    // u16string.
    const auto found = creators_.find(name);
    if (found == creators_.end()) throw tessel::NodeNotRegistered{std::u16string(name)};
    return found->second();
}

std::size_t ElementRegistry::unregister_type(std::u16string_view name) {
    const auto found = creators_.find(name);
    if (found == creators_.end()) return 0;
    creators_.erase(found);
    return 1;
}

ElementRegistry& element_registry() {
    // A function-local static is built on the first call, and that initialisation is thread-safe
    // in C++11 and later.
    static ElementRegistry registry;
    return registry;
}

SkinElementTypes::SkinElementTypes(ElementRegistry& registry) : registry_(registry) {
    std::size_t done = 0;
    try {
        // done counts the completed registrations, so the handler knows how many to undo: if the
        // third one throws, done is 2 and entries 1 and then 0 are removed.
        for (; done < std::size(kSkinTypes); ++done) registry_.register_type(kSkinTypes[done].name, kSkinTypes[done].create);
    } catch (...) {
        // A half-registered set would outlive this object: take back what was added.
        while (done > 0) registry_.unregister_type(kSkinTypes[--done].name);
        // Rethrowing makes the constructor fail, so no object exists whose destructor would run.
        throw;
    }
}

SkinElementTypes::~SkinElementTypes() {
    // Names that are already absent just return 0, so this loop never throws for a missing entry.
    for (const SkinType& type : kSkinTypes) registry_.unregister_type(type.name);
}

}  // namespace threadly
