// Which skin file the look comes from: the start-up choice with its fallbacks, and
// the "Skin" submenu that switches it while the program runs. The skins "splash" and
// "today" are not the user's: they are never listed, offered or taken.
#pragma once

#include "framework/application.h"
#include "framework/menu.h"

#include <string>
#include <vector>

namespace threadly {

class Properties;

// Tries, until one loads with the screen's scale: the "Skin" setting, "default", then
// every user skin in search order, all in base_dir + "/skins/bin" (an empty base_dir
// is "%app_path%"). False when none loads; the current skin then stays.
bool select_skin(Properties& properties, const std::u16string& app_name, const std::u16string& base_dir,
                 const ScreenMetrics& screen);

// More than one user skin is installed: the menu offers "Skin".
bool has_several_skins();

// The menu provider's half for skins, as language_menu: "Skin" lists the user skins
// (texts translated, the current one checked), "Skin#" + name loads that skin for the
// current screen and stores the choice; true when the skin changed.
bool skin_menu(Properties& properties, const std::u16string& app_name, const std::u16string& id,
               std::vector<MenuItem>& items, const std::u16string& row_node);

}  // namespace threadly
