// The gallery's menu: its rows by menu id. Ids are the commands and submenus the
// screen acts on; a disabled row and a separator show those row kinds.
#pragma once

#include "framework/menu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace threadly::gallery {

inline constexpr char16_t kMainMenu[] = u"Gallery";

// What the rows show as checked.
struct MenuState {
    bool reversed = false;
    std::int32_t row_count = 0;
};

// The rows of the menu or submenu named id; none for a command.
std::vector<MenuItem> menu_items(const std::u16string& id, const MenuState& state);

// The row count a "Rows..." command asks for; 0 for any other id.
std::int32_t rows_of_command(const std::u16string& id);

}  // namespace threadly::gallery
