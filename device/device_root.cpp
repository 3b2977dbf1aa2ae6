#include "device/device_root.h"

#include "device/registry_db.h"
#include "device/storage_cards.h"
#include "device/utf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace device {
namespace fs = std::filesystem;

namespace {

std::string strip_trailing_separators(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

struct FolderEntry {
    int number;
    const char* path;  // relative to the device root
};

// The shell's special folders and where the device keeps them.
constexpr FolderEntry kFolders[] = {
    {5, "My Documents"},
    {36, "Windows"},
    {7, "Windows/StartUp"},
    {6, "Windows/Favorites"},
    {2, "Windows/Start Menu/Programs"},
    {11, "Windows/Start Menu"},
    {26, "Application Data"},
    {38, "Program Files"},
};

bool write_program(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.close();
    if (!out) return false;
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec,
                    ec);
    return !ec;
}

std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace

void root_into(std::string& out) {
    auto strip = [&out] {
        while (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    };
    if (const char* env = std::getenv("THREADLY_DEVICE_ROOT"); env && *env) {
        out.assign(env);
        strip();
        return;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        out.assign(data);
        strip();
        out.append("/threadly/device");
        return;
    }
    const char* home = std::getenv("HOME");
    out.assign(home && *home ? home : "/tmp");
    out.append("/.local/share/threadly/device");
}

std::string root() {
    std::string path;
    root_into(path);
    return path;
}

void set_root(const std::string& path) {
    // The environment carries the root to the programs this process starts.
    setenv("THREADLY_DEVICE_ROOT", strip_trailing_separators(path).c_str(), 1);
}

std::string host_path(std::string_view device_path) {
    std::string path(device_path);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] != '/') return path;
    return root() + path;
}

namespace {

// The host folder that a moved My Documents names, or empty when the value does not
// name a folder inside the device root (a relative path, one that climbs out with
// "..", the root itself): the phone's files never leave the phone.
std::string moved_documents(const std::u16string& value) {
    const std::string text = to_utf8(value);
    if (text.empty() || (text[0] != '/' && text[0] != '\\')) return {};
    const fs::path base = fs::path(root()).lexically_normal();
    const fs::path target = fs::path(host_path(text)).lexically_normal();
    const fs::path inside = target.lexically_relative(base);
    if (inside.empty() || *inside.begin() == ".." || inside == ".") return {};
    return strip_trailing_separators(target.string());
}

}  // namespace

std::string special_folder(int folder) {
    for (const FolderEntry& entry : kFolders) {
        if (entry.number != folder) continue;
        if (folder == 5) {
            RegistryValue moved;
            if (registry_read(Hive::LocalMachine, kShellFoldersKey, u"My Documents", moved) &&
                moved.type == ValueType::String && !moved.text.empty()) {
                const std::string documents = moved_documents(moved.text);
                if (!documents.empty()) return documents;
                static bool told = false;  // once per process: it is read for every backup location
                if (!told)
                    std::fprintf(stderr, "device: \"My Documents\" under Shell Folders (%s) is not a folder of the "
                                         "phone; using the built-in one\n", to_utf8(moved.text).c_str());
                told = true;
            }
        }
        return root() + "/" + entry.path;
    }
    return {};
}

bool phone_exists() {
    std::error_code ec;
    const fs::path base = root();
    return fs::is_directory(base, ec) && fs::is_regular_file(base / "registry.db", ec);
}

bool free_device_name(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.find_first_of("/\\") != std::string::npos) return false;
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // The special folders' top folders and the device's own files and their SQLite
    // companions ("-wal", "-shm", "-journal").
    static constexpr const char* kFolderNames[] = {"my documents", "windows", "application data", "program files",
                                                   "temp", "run"};
    for (const char* reserved : kFolderNames)
        if (lower == reserved) return false;
    static constexpr const char* kFilePrefixes[] = {"messages.", "registry.", "contacts."};
    for (const char* prefix : kFilePrefixes)
        if (lower.rfind(prefix, 0) == 0) return false;
    return true;
}

std::string executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

bool init(const std::string& tools_dir) {
    std::error_code ec;
    const fs::path base = root();
    fs::create_directories(base, ec);
    if (ec) return false;
    for (const FolderEntry& entry : kFolders) fs::create_directories(base / entry.path, ec);
    fs::create_directories(base / "Temp", ec);
    if (ec) return false;

    // Listing the cards opens the device's own database, creating it (reading a value
    // never creates one).
    storage_cards();

    // The device's own small programs: the messaging program records how it was
    // started (Temp/tmail.log) and transmits the Outbox when started with -RunInBKG;
    // the browser hands a web address to the desktop's opener (or only records it
    // when there is none).
    const std::string tools = tools_dir.empty() ? executable_dir() : tools_dir;
    const std::string phone = tools + "/threadly-phone";
    const std::string find_root = "root=\"$(cd \"$(dirname \"$0\")/..\" && pwd)\"\n";
    bool ok = write_program(base / "Windows" / "tmail.exe",
                            "#!/bin/sh\n" + find_root +
                                "printf '%s\\n' \"$*\" >> \"$root/Temp/tmail.log\"\n"
                                "for arg in \"$@\"; do\n"
                                "  if [ \"$arg\" = \"-RunInBKG\" ]; then\n"
                                "    exec " + shell_quote(phone) + " --root \"$root\" transmit\n"
                                "  fi\n"
                                "done\n"
                                "exit 0\n");
    // The browser opens web addresses only, given as one argument: "http://" and
    // "https://" as they are, an address without a scheme ("www.x.org") as "http://";
    // any other scheme, a local path or an option is refused. Each call leaves one line
    // in Temp/iexplore.log: the address opened, or "refused: " and what was given.
    ok = write_program(base / "Windows" / "iexplore.exe",
                       "#!/bin/sh\n" + find_root +
                           "log=\"$root/Temp/iexplore.log\"\n"
                           "refuse() { printf 'refused: %s\\n' \"$*\" >> \"$log\"; exit 1; }\n"
                           "[ $# -eq 1 ] || refuse \"$@\"\n"
                           "url=$1\n"
                           "case \"$url\" in\n"
                           "  [Hh][Tt][Tt][Pp]://?*|[Hh][Tt][Tt][Pp][Ss]://?*) ;;\n"
                           "  *://*|/*|~*|.*|-*|\\\\*|'') refuse \"$url\" ;;\n"
                           "  *)\n"
                           "    scheme=${url%%:*}\n"
                           "    if [ \"$scheme\" != \"$url\" ]; then\n"
                           "      case \"$scheme\" in *[!A-Za-z0-9+-]*) ;; *) refuse \"$url\" ;; esac\n"
                           "    fi\n"
                           "    url=\"http://$url\" ;;\n"
                           "esac\n"
                           "printf '%s\\n' \"$url\" >> \"$log\"\n"
                           "if [ -z \"$THREADLY_NO_OPENER\" ] && [ -n \"$DISPLAY$WAYLAND_DISPLAY\" ] && "
                           "command -v xdg-open >/dev/null 2>&1; then\n"
                           "  exec xdg-open \"$url\"\n"
                           "fi\n"
                           "exit 0\n") &&
         ok;
    return ok;
}

}  // namespace device
