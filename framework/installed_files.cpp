/*
 * Helpers for files the user chooses among. They give the registry key and value that hold the
 * choice, build and compare paths, and list one folder's files of an extension by their base
 * names.
 */
#include "framework/installed_files.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace threadly {

std::u16string selection_settings_key(const std::u16string& app_name) {
    // Settings live under a subkey named by the application in the current user's software key.
    return u"HKEY_CURRENT_USER\\Software\\Orvano\\" + app_name;
}

std::u16string read_selection_setting(const std::u16string& app_name, const std::u16string& value_name) {
    std::u16string value;
    // The read's result is not checked; the caller gets value as the read left it, empty if
    // nothing was written.
    reg_read_string(selection_settings_key(app_name), value_name, value);
    return value;
}

std::u16string installed_file(const std::u16string& folder, const std::u16string& name,
                              const std::u16string& extension) {
    // Folder "langs", name "de" and extension ".lng" give "langs/de.lng" before
    // path_ignoring_case.
    return path_ignoring_case(folder + u"/" + name + extension);
}

std::u16string file_base_name(const std::u16string& path) {
    // Both separators count, and only the last dot is cut: "a/b.c.txt" gives "b.c", while
    // "a.d/readme" gives "readme" because the dot is searched after the separator.
    const std::size_t sep = path.find_last_of(u"/\\");
    std::u16string name = sep == std::u16string::npos ? path : path.substr(sep + 1);
    const std::size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    return name;
}

bool same_file(const std::u16string& a, const std::u16string& b) {
    // Both paths are expanded first; only ASCII letters are compared without regard to case.
    return ascii_lower(expand_path(a)) == ascii_lower(expand_path(b));
}

std::vector<std::u16string> find_installed(const std::u16string& folder, const std::u16string& extension,
                                           bool user_skins_only) {
    class Collect : public FileVisitor {
    public:
        explicit Collect(bool user_skins_only) : user_skins_only_(user_skins_only) {}
        bool on_file(const std::u16string& path) override {
            std::u16string name = file_base_name(path);
            // Only base names are collected, so files differing just in extension case give
            // duplicate names.
            if (!user_skins_only_ || is_user_skin(name)) names.push_back(std::move(name));
            return true;
        }
        bool on_directory(const std::u16string&) override { return true; }
        std::vector<std::u16string> names;

    private:
        bool user_skins_only_;
    };
    Collect collect(user_skins_only);
    // One folder, not its subfolders: the directory pattern matches nothing.
    find_files(collect, folder, u"*" + extension, u"", false);
    return std::move(collect.names);
}

bool is_user_skin(const std::u16string& name) {
    const std::u16string lower = ascii_lower(name);
    // "splash" and "today", in any ASCII case, are not user skins.
    return lower != u"splash" && lower != u"today";
}

}  // namespace threadly
