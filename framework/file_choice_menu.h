// The submenu that lists installed files of one kind (languages, skins) and switches
// to the one the user picks. The language and skin menus differ only in what is
// described here.
#pragma once

#include "framework/menu.h"

#include <functional>
#include <string>
#include <vector>

namespace threadly {

struct FileChoice {
    std::u16string menu_id;  // "Language"; the items' ids are menu_id + "#" + name
    std::u16string folder;
    std::u16string extension;
    bool user_skins_only = false;
    std::u16string current_path;
    // The item's text for a base name.
    std::function<std::u16string(const std::u16string& name)> item_text;
    // Loads the file and makes it current; false leaves the current one in use.
    std::function<bool(const std::u16string& path)> load;
    std::u16string settings_key;
    std::u16string setting;  // the registry value that keeps the chosen base name
};

// menu_id: the files sorted by name, the current one checked (without regard to
// case), then "Cancel" on row_node; false. menu_id + "#" + name: that file is loaded
// and its name stored, unless it is the current file or does not load; true when it
// was. Any other id: false.
bool file_choice_menu(const FileChoice& choice, const std::u16string& id, std::vector<MenuItem>& items,
                      const std::u16string& row_node);

}  // namespace threadly
