/*
 * Registers a factory for the button, vlist, edit, label edit and progress widgets with the
 * element registry while a WidgetTypes object lives. The constructor adds each type and the
 * destructor removes the same five, so the registry can build these widgets by type only during
 * that lifetime.
 */
#include "framework/widget_types.h"

#include "framework/button.h"
#include "framework/edit.h"
#include "framework/progress.h"
#include "framework/vlist.h"

namespace threadly {

WidgetTypes::WidgetTypes() {
    element_registry().register_type(element_type::kButton, [] { return std::make_unique<Button>(); });
    element_registry().register_type(element_type::kVList, [] { return std::make_unique<VList>(); });
    element_registry().register_type(element_type::kEdit, [] { return std::make_unique<Edit>(); });
    element_registry().register_type(element_type::kLabelEdit, [] { return std::make_unique<LabelEdit>(); });
    element_registry().register_type(element_type::kProgress, [] { return std::make_unique<Progress>(); });
}

WidgetTypes::~WidgetTypes() {
    element_registry().unregister_type(element_type::kButton);
    element_registry().unregister_type(element_type::kVList);
    element_registry().unregister_type(element_type::kEdit);
    element_registry().unregister_type(element_type::kLabelEdit);
    element_registry().unregister_type(element_type::kProgress);
}

}  // namespace threadly
