// One row of the contact picker ("ContactItem"): the name, and under it the number
// with its kind, the part that matched the search drawn in the skin's filtered colour;
// in the recipients mode a checkbox, or "active" on the conversation's own number.
#pragma once

#include "chat/contact_directory.h"
#include "framework/vlist.h"
#include "skin/draw/color.h"

#include <cstdint>

namespace threadly {

class ContactFilter;
class Properties;
class TextElement;

// The colours the rows take from the skin: children "filtered_color" and "type_color"
// of "ContactItem", each with a "color" (opaque black when the skin has none).
struct ContactItemColors {
    Color filtered{0, 0, 0, 255};
    Color type{0, 0, 0, 255};

    static ContactItemColors from_skin(const Properties& properties);
};

// What one list position shows.
struct ContactRow {
    const DirectoryEntry* entry = nullptr;
    bool multiple = false;
    bool repeated = false;  // the row above belongs to the same contact
    bool active = false;    // the conversation's own number
    const ContactFilter* filter = nullptr;
    ContactItemColors colors;
};

// Where rows get what they show, by list position; false when the position is gone.
class ContactRowSource {
public:
    virtual bool contact_row(std::int32_t index, ContactRow& row) const = 0;

protected:
    ~ContactRowSource() = default;
};

class ContactItem : public VListItem {
public:
    static constexpr char16_t kNode[] = u"ContactItem";

    // tessel::NodeNotFoundInSkin when the skin has no "ContactItem".
    ContactItem(const Properties& properties, const ContactRowSource& source);

    void populate(VList& list, std::int32_t index) override;
    // Fills the parts for the row; every part is optional.
    void fill(const ContactRow& row);

private:
    const ContactRowSource& source_;
    TextElement* title_ = nullptr;
    TextElement* number_ = nullptr;
    Element* active_ = nullptr;
    Element* checkbox_ = nullptr;
    Element* checkbox_place_ = nullptr;
};

}  // namespace threadly
