/*
 * Picks the language file to load at start and builds the language submenu. Each candidate name is
 * turned into a path by installed_file and handed to Properties::load_language. The menu is left
 * to file_choice_menu, given the language folder, extension and setting.
 */
#include "framework/language_selection.h"

#include "framework/file_choice_menu.h"
#include "framework/installed_files.h"
#include "framework/language_names.h"
#include "platform/log.h"
#include "skin/file/properties.h"

namespace threadly {
namespace {

constexpr char16_t kSetting[] = u"Language";
constexpr char16_t kMenuId[] = u"Language";

// An empty name names no file: the setting is absent or the device's language has no
// name.
bool try_language(Properties& properties, const std::u16string& name) {
    if (name.empty()) return false;
    // installed_file gives the path as the folder spells it, so a name such as "GERMAN" from the
    // device still finds german.lng.
    return properties.load_language(installed_file(kLanguageFolder, name, kLanguageExtension));
}

}  // namespace

bool select_language(Properties& properties, const std::u16string& app_name) {
    if (try_language(properties, read_selection_setting(app_name, kSetting))) return true;
    if (try_language(properties, device_language_name())) return true;
    if (try_language(properties, u"english")) return true;
    // The folder is searched again here, so files added since start count; the first file that
    // loads wins.
    for (const std::u16string& name : find_installed(kLanguageFolder, kLanguageExtension))
        if (try_language(properties, name)) return true;
    log() << u"select_language: no language file loads\n";
    return false;
}

// Searches the folder again on every call.
bool has_several_languages() { return find_installed(kLanguageFolder, kLanguageExtension).size() > 1; }

bool language_menu(Properties& properties, const std::u16string& app_name, const std::u16string& id,
                   std::vector<MenuItem>& items, const std::u16string& row_node) {
    FileChoice choice;
    choice.menu_id = kMenuId;
    choice.folder = kLanguageFolder;
    choice.extension = kLanguageExtension;
    choice.current_path = properties.language_path();
    // Each language is named in its own file name, so the names are not translated.
    choice.item_text = [](const std::u16string& name) { return name; };
    // Captures properties by reference, so the choice must not be used once properties is gone.
    choice.load = [&](const std::u16string& path) { return properties.load_language(path); };
    choice.settings_key = selection_settings_key(app_name);
    choice.setting = kSetting;
    return file_choice_menu(choice, id, items, row_node);
}

}  // namespace threadly
