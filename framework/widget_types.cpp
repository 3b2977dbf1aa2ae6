#include "framework/widget_types.h"

#include "framework/button.h"
#include "framework/edit.h"
#include "framework/vlist.h"

namespace threadly {
namespace {

constexpr std::u16string_view kPlainTypes[] = {element_type::kProgress};

}  // namespace

WidgetTypes::WidgetTypes() {
    element_registry().register_type(element_type::kButton, [] { return std::make_unique<Button>(); });
    element_registry().register_type(element_type::kVList, [] { return std::make_unique<VList>(); });
    element_registry().register_type(element_type::kEdit, [] { return std::make_unique<Edit>(); });
    element_registry().register_type(element_type::kLabelEdit, [] { return std::make_unique<LabelEdit>(); });
    for (std::u16string_view name : kPlainTypes)
        element_registry().register_type(name, [] { return std::make_unique<Element>(); });
}

WidgetTypes::~WidgetTypes() {
    element_registry().unregister_type(element_type::kButton);
    element_registry().unregister_type(element_type::kVList);
    element_registry().unregister_type(element_type::kEdit);
    element_registry().unregister_type(element_type::kLabelEdit);
    for (std::u16string_view name : kPlainTypes) element_registry().unregister_type(name);
}

}  // namespace threadly
