// Registers the element types a skin may name: the skin engine's own and the widgets
// ("button", "vlist", "edit", "label_edit", "progress"). Undone when destroyed.
#pragma once

#include "skin/elements/element_registry.h"

namespace threadly {

class WidgetTypes {
public:
    WidgetTypes();
    ~WidgetTypes();
    WidgetTypes(const WidgetTypes&) = delete;
    WidgetTypes& operator=(const WidgetTypes&) = delete;

private:
    SkinElementTypes skin_types_;
};

}  // namespace threadly
