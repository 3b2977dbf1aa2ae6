// The language and skin files installed beside the program, and where the user's
// choice of them is kept. Nothing is cached: every call searches the folder again,
// so files copied in while the program runs count at once.
#pragma once

#include <string>
#include <vector>

namespace threadly {

// Language files: "%app_path%/" + name + ".lng".
inline constexpr char16_t kLanguageFolder[] = u"%app_path%";
inline constexpr char16_t kLanguageExtension[] = u".lng";
// Skin files: base directory + "/skins/bin/" + name + ".skin".
inline constexpr char16_t kSkinSubfolder[] = u"/skins/bin";
inline constexpr char16_t kSkinExtension[] = u".skin";

// "HKEY_CURRENT_USER\Software\Orvano\" followed by the application name: the values
// "Language" and "Skin" there hold the chosen base names.
std::u16string selection_settings_key(const std::u16string& app_name);
// The named setting, empty when absent.
std::u16string read_selection_setting(const std::u16string& app_name, const std::u16string& value_name);

// The path of the named file in a folder, spelled as the folder stores it when a file
// of that name exists in another case.
std::u16string installed_file(const std::u16string& folder, const std::u16string& name,
                              const std::u16string& extension);

// The file's name without its folder and its extension.
std::u16string file_base_name(const std::u16string& path);
// Paths compare as the phone compares file names: without regard to ASCII case.
bool same_file(const std::u16string& a, const std::u16string& b);

// The base names of the folder's files with that extension, in the order the search
// finds them; with user_skins_only, "splash" and "today" are left out.
std::vector<std::u16string> find_installed(const std::u16string& folder, const std::u16string& extension,
                                           bool user_skins_only = false);

// "splash" (the start-up screen's own skin) and "today" are not the user's skins.
bool is_user_skin(const std::u16string& name);

}  // namespace threadly
