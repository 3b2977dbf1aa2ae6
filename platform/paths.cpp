/*
 * Turns program paths into host paths. A leading macro from a fixed table is replaced by its
 * value, and every separator in the rest of the text becomes "/". A rooted path without a macro is
 * moved under the device root, unless it already lies inside the root or the program's folder. The
 * executable's path is read once and feeds the program name, its folder and the %app_path% family
 * of macros, and THREADLY_APP_PATH can replace that folder. phone_path runs the expansion the
 * other way for display, and is_in_folder and join_path keep the same separator and
 * folder-boundary rules.
 */
#include "platform/paths.h"

#include "device/device_root.h"
#include "platform/log.h"
#include "platform/text.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

namespace threadly {
namespace {

enum class MacroKind { AppFullName, AppPath, AppName, SpecialFolder };

struct Macro {
    std::u16string_view name;
    MacroKind kind;
    // Passed to device::special_folder for SpecialFolder entries only; the other kinds carry 0 and
    // ignore it.
    int folder;
};

// In the order they are tried; no macro is a prefix of another.
constexpr std::array<Macro, 11> kMacros = {{
    {u"%app_full_name%", MacroKind::AppFullName, 0},
    {u"%app_path%", MacroKind::AppPath, 0},
    {u"%app_name%", MacroKind::AppName, 0},
    {u"%my_documents%", MacroKind::SpecialFolder, 5},
    {u"%windows%", MacroKind::SpecialFolder, 36},
    {u"%startup%", MacroKind::SpecialFolder, 7},
    {u"%favorites%", MacroKind::SpecialFolder, 6},
    {u"%programs%", MacroKind::SpecialFolder, 2},
    {u"%start_menu%", MacroKind::SpecialFolder, 11},
    {u"%appdata%", MacroKind::SpecialFolder, 26},
    {u"%program_files%", MacroKind::SpecialFolder, 38},
}};

bool is_separator(char16_t c) { return c == u'/' || c == u'\\'; }

std::size_t last_separator(const std::u16string& path) { return path.find_last_of(u"/\\"); }

// The executable's own path never changes while the process runs.
const std::u16string& executable_path() {
    static const std::u16string path = [] {
        std::array<char, 4096> buffer{};
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        // readlink writes no terminator and returns a byte count. A result that fills the whole
        // buffer may be cut short, so that case and any failure fall back to the bare name
        // "ThreadlyApp".
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::u16string(u"ThreadlyApp");
        return to_utf16(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }();
    return path;
}

std::u16string app_name() {
    const std::u16string& full = executable_path();
    const std::size_t sep = last_separator(full);
    // A path with no separator, such as the fallback name, is its own name.
    return sep == std::u16string::npos ? full : full.substr(sep + 1);
}

std::u16string app_folder() {
    const std::u16string full = get_app_path();
    const std::size_t sep = last_separator(full);
    // Built from get_app_path, so THREADLY_APP_PATH also moves %app_path% and the already-expanded
    // check. A path with no separator gives an empty folder, which starts_with_folder never
    // matches.
    return sep == std::u16string::npos ? std::u16string() : full.substr(0, sep);
}

std::u16string macro_value(const Macro& macro) {
    switch (macro.kind) {
        case MacroKind::AppFullName: return get_app_path();
        case MacroKind::AppPath: return app_folder();
        case MacroKind::AppName: return app_name();
        case MacroKind::SpecialFolder: return to_utf16(device::special_folder(macro.folder));
    }
    return {};
}

// Matches only at a name boundary and with exact case: with folder "/r", the paths "/r" and "/r/a"
// match but "/rx" does not.
bool starts_with_folder(const std::u16string& path, const std::u16string& folder) {
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == u'/');
}

bool is_expanded(const std::u16string& path) {
    return starts_with_folder(path, to_utf16(device::root())) || starts_with_folder(path, app_folder());
}

}  // namespace

std::u16string expand_path(const std::u16string& path) {
    std::u16string result;
    std::size_t rest = 0;
    bool macro_found = false;
    for (const Macro& macro : kMacros) {
        // Macros count only at the very start of the path and match with exact case; the first
        // table entry that fits wins.
        if (std::u16string_view(path).substr(0, macro.name.size()) == macro.name) {
            result = macro_value(macro);
            rest = macro.name.size();
            macro_found = true;
            break;
        }
    }
    result.reserve(result.size() + path.size() - rest);
    // Only the text after the macro is rewritten, and the macro's own value is copied as it is.
    // Example: with the program at /opt/t/app, "%app_path%\data\x.db" becomes "/opt/t/data/x.db".
    for (std::size_t i = rest; i < path.size(); ++i) result += is_separator(path[i]) ? u'/' : path[i];
    // Without a macro, a rooted path is a device path, unless it was expanded before:
    // code written for the phone expands a path and hands the result on to functions
    // that expand again, so a path already inside the device root or the program's
    // folder stays as it is.
    if (!macro_found && !result.empty() && result.front() == u'/' && !is_expanded(result))
        result = to_utf16(device::root()) + result;
    return result;
}

std::string host_path(const std::u16string& path) { return to_utf8(expand_path(path)); }

std::u16string phone_path(const std::u16string& path) {
    const std::u16string expanded = expand_path(path);
    const std::u16string root = to_utf16(device::root());
    // A path outside the device root is handed back exactly as the caller gave it, not in its
    // expanded form.
    if (!starts_with_folder(expanded, root)) return path;
    std::u16string shown = expanded.substr(root.size());
    // The device root itself shows as a single backslash once the loop below converts it.
    if (shown.empty()) shown = u"/";
    for (char16_t& c : shown)
        if (c == u'/') c = u'\\';
    return shown;
}

std::u16string get_app_path() {
    if (const char* folder = std::getenv("THREADLY_APP_PATH"); folder && *folder) {
        std::u16string dir = to_utf16(folder);
        while (dir.size() > 1 && is_separator(dir.back())) dir.pop_back();
        return dir + u'/' + app_name();
    }
    const std::u16string& path = executable_path();
    // Only the executable's own path is measured here; 1024 or more UTF-16 units ends the process
    // through gluck.
    if (path.size() >= 1024) gluck(u"path is more then MAX_PATH long", u"get_app_path()");
    return path;
}

bool is_in_folder(const std::u16string& path, const std::u16string& folder) {
    // Both sides are lowered in ASCII only, then compared at a name boundary, so "/R/Docs/a" lies
    // in "/r/docs".
    return starts_with_folder(ascii_lower(path), ascii_lower(folder));
}

std::u16string join_path(const std::u16string& directory, const std::u16string& name) {
    if (directory.empty()) return name;
    std::u16string result = directory;
    // At most one trailing separator, of either kind, is dropped; the name is appended as given.
    if (is_separator(result.back())) result.pop_back();
    return result + u'/' + name;
}

}  // namespace threadly
