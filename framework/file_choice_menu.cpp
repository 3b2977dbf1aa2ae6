/*
 * Serves both sides of a file-choice submenu through one entry point. Asked for the menu's own id,
 * it fills the items. Asked for an item id, it loads and stores the chosen file. The result tells
 * the caller whether a new file became current.
 */
#include "framework/file_choice_menu.h"

#include "framework/installed_files.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/text.h"

#include <algorithm>

namespace threadly {

bool file_choice_menu(const FileChoice& choice, const std::u16string& id, std::vector<MenuItem>& items,
                      const std::u16string& row_node) {
    const std::u16string prefix = choice.menu_id + u"#";
    if (id == choice.menu_id) {
        std::vector<std::u16string> names = find_installed(choice.folder, choice.extension, choice.user_skins_only);
        std::sort(names.begin(), names.end());
        // Base names are compared in ASCII lower case; with an empty current path nothing is
        // checked.
        const std::u16string current = ascii_lower(file_base_name(choice.current_path));
        for (const std::u16string& name : names) {
            MenuItem item(prefix + name, choice.item_text(name));
            item.checked = !choice.current_path.empty() && ascii_lower(name) == current ? 1 : 0;
            items.push_back(std::move(item));
        }
        MenuItem cancel(u"Cancel", u"");
        cancel.node = row_node;
        items.push_back(std::move(cancel));
        return false;
    }
    // The id must be the prefix plus a non-empty name, so "Language#" alone is rejected.
    if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0) return false;
    const std::u16string name = id.substr(prefix.size());
    const std::u16string path = installed_file(choice.folder, name, choice.extension);
    // Picking the current file neither reloads it nor writes the setting.
    if (!choice.current_path.empty() && same_file(path, choice.current_path)) return false;
    if (!choice.load(path)) {
        log() << choice.menu_id << u" menu: " << path << u" does not load\n";
        return false;
    }
    // The setting is written only after a successful load.
    reg_write_string(choice.settings_key, choice.setting, name);
    return true;
}

}  // namespace threadly
