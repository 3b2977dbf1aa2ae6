// Which language file the interface texts come from: the start-up choice with its
// fallbacks, and the "Language" submenu that switches it while the program runs.
#pragma once

#include "framework/menu.h"

#include <string>
#include <vector>

namespace threadly {

class Properties;

// Tries, until one loads: the "Language" setting, the device's language by its
// English name, "english", then every "*.lng" file in search order. False when none
// loads; the dictionary then stays as it was.
bool select_language(Properties& properties, const std::u16string& app_name);

// More than one "*.lng" file is installed: the menu offers "Language".
bool has_several_languages();

// The menu provider's half for languages. "Language": one item per installed file,
// sorted, the current one checked, then "Cancel" on row_node. "Language#" + name:
// loads that file and stores the choice; true when the language changed (the caller
// then reloads the screens). Any other id: false, no items.
bool language_menu(Properties& properties, const std::u16string& app_name, const std::u16string& id,
                   std::vector<MenuItem>& items, const std::u16string& row_node);

}  // namespace threadly
