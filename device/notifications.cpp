#include "device/notifications.h"

#include "device/device_root.h"
#include "device/launcher.h"
#include "device/screen/single_instance.h"
#include "device/utf.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace device {
namespace {

// What a program started by a notification needs from the one that registered, to
// run on the same phone and screen.
constexpr const char* kKeptEnvironment[] = {"THREADLY_APP_PATH", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                            "XAUTHORITY", "THREADLY_NO_OPENER"};
constexpr char kStartMarkerVariable[] = "THREADLY_NOTIFICATION_START";
std::uint64_t g_starts = 0;

std::u16string key_of(const std::u16string& name) { return std::u16string(kNotificationsKey) + u"\\" + name; }

bool write_text(const std::u16string& key, const char16_t* value, const std::u16string& text) {
    return registry_write(Hive::LocalMachine, key, value, {ValueType::String, 0, text});
}

bool write_dword(const std::u16string& key, const char16_t* value, std::uint32_t dword) {
    return registry_write(Hive::LocalMachine, key, value, {ValueType::Dword, dword, {}});
}

std::u16string read_text(const std::u16string& key, const char16_t* value) {
    RegistryValue v;
    return registry_read(Hive::LocalMachine, key, value, v) && v.type == ValueType::String ? v.text : std::u16string();
}

std::uint32_t read_dword(const std::u16string& key, const char16_t* value, std::uint32_t fallback) {
    RegistryValue v;
    return registry_read(Hive::LocalMachine, key, value, v) && v.type == ValueType::Dword ? v.dword : fallback;
}

// A name becomes part of a key path and of a file name: no separators, no controls.
bool valid_name(const std::u16string& name) {
    if (name.empty() || name.size() > 200) return false;
    for (char16_t c : name)
        if (c < 0x20 || c == u'\\' || c == u'/') return false;
    return true;
}

bool holds(const NotificationCondition& c, std::uint32_t value) {
    const std::uint32_t v = value & c.mask;
    const std::uint32_t t = c.target & c.mask;
    switch (c.compare) {
        case kCompareAnyChange: return true;
        case kCompareEqual: return v == t;
        case kCompareNotEqual: return v != t;
        case kCompareGreater: return v > t;
        case kCompareGreaterOrEqual: return v >= t;
        case kCompareLess: return v < t;
        case kCompareLessOrEqual: return v <= t;
        default: return false;
    }
}

std::string marker_path(const std::u16string& name) {
    const std::string folder = run_folder();
    if (folder.empty()) return {};
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a of the name
    for (char c : to_utf8(name)) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char file[40];
    std::snprintf(file, sizeof file, "/notify-%016llx.start", static_cast<unsigned long long>(h));
    return folder + file;
}

// The marker holds the start's token and, once spawned, the started process's id.
struct Marker {
    std::string token;
    pid_t pid = 0;
    bool present = false;
};

Marker read_marker(const std::string& path) {
    Marker m;
    std::ifstream in(path);
    if (!in) return m;
    m.present = true;
    long long pid = 0;
    in >> m.token;
    if (in >> pid && pid > 0) m.pid = static_cast<pid_t>(pid);
    return m;
}

void write_marker(const std::string& path, const std::string& token, pid_t pid) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary);
        out << token;
        if (pid > 0) out << " " << pid;
        out << "\n";
    }
    std::rename(temporary.c_str(), path.c_str());
}

// A start for this registration is still coming up: its process lives and has not yet
// said that it serves hand-overs (a second instance that handed over has ended).
bool start_coming_up(const std::string& marker) {
    if (marker.empty()) return false;
    const Marker m = read_marker(marker);
    if (!m.present || m.pid <= 0) return false;
    if (kill(m.pid, 0) != 0 && errno != EPERM) return false;
    // A process that ended but was not yet reaped is no start coming up either.
    std::ifstream stat("/proc/" + std::to_string(m.pid) + "/stat");
    std::string pid_text, command, state;
    return !(stat >> pid_text >> command >> state) || state != "Z";
}

std::vector<std::string> environment_for(const std::u16string& kept, const std::string& root_folder,
                                         const std::string& marker) {
    std::vector<std::string> env;
    auto managed = [](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "THREADLY_DEVICE_ROOT" || name == kStartMarkerVariable) return true;
        for (const char* k : kKeptEnvironment)
            if (name == k) return true;
        return false;
    };
    for (char** e = environ; e && *e; ++e)
        if (!managed(*e)) env.emplace_back(*e);
    std::istringstream lines(to_utf8(kept));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find('=') != std::string::npos && managed(line)) env.push_back(line);
    env.push_back("THREADLY_DEVICE_ROOT=" + root_folder);
    if (!marker.empty()) env.push_back(std::string(kStartMarkerVariable) + "=" + marker);
    return env;
}

// Starts the program on its own: a session of its own, no terminal, nothing inherited
// but the environment; nobody waits for it.
bool spawn_detached(const std::vector<std::string>& argv_text, const std::vector<std::string>& env_text, pid_t& pid) {
    std::vector<char*> argv, envp;
    for (const std::string& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        return false;
    }
    // A writer that lives on (the program itself) reaps it; one that ends leaves it to init.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

void start_registered(const std::u16string& name) {
    const std::u16string key = key_of(name);
    const std::string application = to_utf8(read_text(key, u"Application"));
    std::vector<std::string> argv = split_arguments(application);
    if (argv.empty()) {
        std::fprintf(stderr, "notification %s: no program; skipped\n", to_utf8(name).c_str());
        return;
    }
    if (access(argv[0].c_str(), X_OK) != 0) {
        std::fprintf(stderr, "notification %s: the program %s no longer exists; skipped\n", to_utf8(name).c_str(),
                     argv[0].c_str());
        return;
    }
    if (!(read_dword(key, u"Flags", 0) & kNoNameOnCommandLine)) argv.push_back(to_utf8(name));
    const std::string marker = marker_path(name);
    if (start_coming_up(marker)) return;  // the program, once up, finds this change itself
    std::string root_folder = to_utf8(read_text(key, u"Root"));
    if (root_folder.empty()) root_folder = root();
    // The token lets the started program clear the marker even when it comes up before
    // the marker knows its process id.
    const std::string token = std::to_string(getpid()) + "-" + std::to_string(++g_starts);
    if (!marker.empty()) write_marker(marker, token, 0);
    pid_t pid = 0;
    if (!spawn_detached(argv, environment_for(read_text(key, u"Environment"), root_folder, marker + "#" + token),
                        pid)) {
        std::fprintf(stderr, "notification %s: cannot start %s: %s\n", to_utf8(name).c_str(), argv[0].c_str(),
                     std::strerror(errno));
        if (!marker.empty()) std::remove(marker.c_str());
        return;
    }
    // Still there (the program has not come up yet): it learns whom to wait for.
    if (!marker.empty() && read_marker(marker).token == token) write_marker(marker, token, pid);
}

}  // namespace

std::int32_t register_notification(const NotifyRegistration& r) {
    if (!valid_name(r.name) || r.key.empty() || r.application.empty()) return kNotifyInvalidArgument;
    const std::u16string key = key_of(r.name);
    const bool existed = notification_exists(r.name);
    std::u16string kept;
    for (const char* variable : kKeptEnvironment)
        if (const char* v = std::getenv(variable)) kept += to_utf16(std::string(variable) + "=" + v + "\n");
    // Registering again brings the registration up to date (the program may have
    // moved, or run on another screen) and says that it existed.
    const bool ok = write_dword(key, u"Hive", static_cast<std::uint32_t>(r.hive)) && write_text(key, u"Key", r.key) &&
                    write_text(key, u"Value", r.value) && write_text(key, u"Application", r.application) &&
                    write_dword(key, u"Flags", r.flags) && write_dword(key, u"Compare", r.condition.compare) &&
                    write_dword(key, u"Mask", r.condition.mask) && write_dword(key, u"Target", r.condition.target) &&
                    write_text(key, u"Root", to_utf16(root())) && write_text(key, u"Environment", kept);
    if (!ok) return kNotifyFailed;
    return existed ? kNotifyAlreadyExists : kNotifyOk;
}

std::int32_t remove_notification(const std::u16string& name) {
    if (!valid_name(name) || !notification_exists(name)) return kNotifyNotFound;
    return registry_delete_key(Hive::LocalMachine, key_of(name)) ? kNotifyOk : kNotifyFailed;
}

bool notification_exists(const std::u16string& name) {
    return valid_name(name) && !read_text(key_of(name), u"Application").empty();
}

void on_dword_written(Hive hive, const std::u16string& key, const std::u16string& name,
                      std::optional<std::uint32_t> old_value, std::uint32_t new_value) {
    // Our own values never watch themselves.
    if (hive == Hive::LocalMachine && ascii_lower(key).rfind(ascii_lower(kNotificationsKey), 0) == 0) return;
    // Only a value going up starts a program: a count going down (messages read) does not.
    if (old_value && new_value <= *old_value) return;
    for (const std::u16string& registration : registry_subkeys(Hive::LocalMachine, kNotificationsKey)) {
        const std::u16string k = key_of(registration);
        if (read_dword(k, u"Hive", 99) != static_cast<std::uint32_t>(hive)) continue;
        if (ascii_lower(read_text(k, u"Key")) != ascii_lower(key) ||
            ascii_lower(read_text(k, u"Value")) != ascii_lower(name))
            continue;
        const NotificationCondition condition{read_dword(k, u"Compare", kCompareAnyChange),
                                              read_dword(k, u"Mask", 0xFFFFFFFFu), read_dword(k, u"Target", 0)};
        if (holds(condition, new_value)) start_registered(registration);
    }
}

void notification_start_came_up() {
    const char* variable = std::getenv(kStartMarkerVariable);
    if (!variable || !*variable) return;
    const std::string text = variable;
    unsetenv(kStartMarkerVariable);
    const std::size_t hash = text.rfind('#');
    if (hash == std::string::npos) return;
    const std::string path = text.substr(0, hash);
    if (!path.empty() && read_marker(path).token == text.substr(hash + 1)) std::remove(path.c_str());
}

}  // namespace device
