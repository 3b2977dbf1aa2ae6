/*
 * Chooses and switches the loaded skin file. select_skin walks a fixed chain of candidates through
 * try_skin, which refuses empty and non-user names before asking Properties to load the file at
 * the screen's scale; the first load that succeeds ends the search. skin_menu fills a FileChoice
 * description and hands all menu work to file_choice_menu, whose load callback reloads at the
 * scale of whatever screen is current when the user picks.
 */
#include "framework/skin_selection.h"

#include "framework/file_choice_menu.h"
#include "framework/installed_files.h"
#include "platform/log.h"
#include "skin/file/properties.h"

namespace threadly {
namespace {

constexpr char16_t kSetting[] = u"Skin";
constexpr char16_t kMenuId[] = u"Skin";

std::u16string skin_folder(const std::u16string& base_dir) {
    // An empty base_dir becomes the "%app_path%" placeholder before kSkinSubfolder is appended, so
    // callers passing {} always get the application's own skin folder.
    return (base_dir.empty() ? std::u16string(u"%app_path%") : base_dir) + kSkinSubfolder;
}

// Only user skins are taken: a setting that names "splash" would show the start-up
// picture's skin, which has none of the screens.
bool try_skin(Properties& properties, const std::u16string& folder, const std::u16string& name,
              const ScreenMetrics& screen) {
    // An empty name fails without any load attempt, so select_skin falls straight through to its
    // next candidate.
    if (name.empty() || !is_user_skin(name)) return false;
    return properties.load_skin(installed_file(folder, name, kSkinExtension),
                                static_cast<std::uint32_t>(screen.scale));
}

// The screen the current skin is for: the application's when one runs.
ScreenMetrics current_screen(const Properties& properties) {
    // With an application running its work area is used whole; otherwise only scale is filled,
    // from the skin now loaded, and every other field keeps its default.
    if (Application* app = Application::instance()) return app->work_area();
    ScreenMetrics screen;
    screen.scale = static_cast<std::int32_t>(properties.scale());
    return screen;
}

}  // namespace

bool select_skin(Properties& properties, const std::u16string& app_name, const std::u16string& base_dir,
                 const ScreenMetrics& screen) {
    const std::u16string folder = skin_folder(base_dir);
    if (try_skin(properties, folder, read_selection_setting(app_name, kSetting), screen)) return true;
    if (try_skin(properties, folder, u"default", screen)) return true;
    for (const std::u16string& name : find_installed(folder, kSkinExtension, true))
        if (try_skin(properties, folder, name, screen)) return true;
    log() << u"select_skin: no skin loads in " << folder << u"\n";
    return false;
}

// skin_folder({}) counts skins in the application folder, whatever base_dir select_skin was given.
bool has_several_skins() { return find_installed(skin_folder({}), kSkinExtension, true).size() > 1; }

bool skin_menu(Properties& properties, const std::u16string& app_name, const std::u16string& id,
               std::vector<MenuItem>& items, const std::u16string& row_node) {
    FileChoice choice;
    choice.menu_id = kMenuId;
    choice.folder = skin_folder({});
    choice.extension = kSkinExtension;
    choice.user_skins_only = true;
    // With no skin loaded the current path is empty.
    choice.current_path = properties.has_skin() ? properties.skin_path() : std::u16string();
    // Both callbacks capture properties by reference, so they read its state at the moment
    // file_choice_menu calls them.
    choice.item_text = [&](const std::u16string& name) { return properties.translate(name); };
    choice.load = [&](const std::u16string& path) {
        return properties.load_skin(path, static_cast<std::uint32_t>(current_screen(properties).scale));
    };
    choice.settings_key = selection_settings_key(app_name);
    choice.setting = kSetting;
    return file_choice_menu(choice, id, items, row_node);
}

}  // namespace threadly
