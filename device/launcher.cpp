/*
 * Turns a parameter text into an argument vector and starts programs from it. `start` runs an
 * executable file directly. A file that is readable but not executable goes to `xdg-open` instead,
 * and only when a display is set. After a successful start, `start_program` brings the new program
 * to the front unless `-RunInBKG` is among the arguments. Each spawned child is reaped by a
 * detached thread.
 */
#include "device/launcher.h"

#include "device/screen/screen.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace device {

std::vector<std::string> split_arguments(const std::string& parameters) {
    std::vector<std::string> args;
    std::string current;
    bool in_quotes = false, has_arg = false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        // For example, `a\"b` gives the single argument `a"b`; a backslash before anything else is
        // kept as it is.
        if (c == '\\' && i + 1 < parameters.size() && parameters[i + 1] == '"') {
            current += '"';
            has_arg = true;
            ++i;
        } else if (c == '"') {
            in_quotes = !in_quotes;
            has_arg = true;
        } else if ((c == ' ' || c == '\t') && !in_quotes) {
            if (has_arg) args.push_back(std::move(current));
            current.clear();
            has_arg = false;
        } else {
            current += c;
            has_arg = true;
        }
    }
    if (has_arg) args.push_back(std::move(current));
    return args;
}

namespace {

bool spawn(const std::string& program, const std::vector<std::string>& arguments, bool search_path) {
    std::vector<char*> argv;
    // By convention `argv[0]` is the program itself. The pointers stay valid only while `program`
    // and `arguments` do, which covers the spawn call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The PATH search is used only for `xdg-open`; a host path is run exactly as given.
    const int rc = search_path ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                               : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // A nonzero `rc` is the error number, and no child exists to reap.
    if (rc != 0) return false;
    // The started program runs on its own; a detached waiter reaps it so no zombie stays.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

namespace {

bool start(const std::string& host_path, const std::vector<std::string>& arguments) {
    if (access(host_path.c_str(), X_OK) == 0) return spawn(host_path, arguments, false);
    // A file neither executable nor readable fails at once.
    if (access(host_path.c_str(), R_OK) != 0) return false;
    // A document: the desktop's opener shows it, where there is a desktop.
    const char* display = std::getenv("DISPLAY");
    // `THREADLY_NO_OPENER` disables the opener whenever it is set, even to an empty value.
    if (std::getenv("THREADLY_NO_OPENER") || !display || !*display) return false;
    return spawn("xdg-open", {host_path}, true);
}

}  // namespace

bool start_program(const std::string& host_path, const std::vector<std::string>& arguments) {
    if (!start(host_path, arguments)) return false;
    // A started program comes in front, as on the phone, unless told to stay behind.
    bool background = false;
    // Matched case-insensitively against every argument.
    for (const std::string& arg : arguments) background = background || strcasecmp(arg.c_str(), "-RunInBKG") == 0;
    if (!background) another_program_in_front();
    return true;
}

}  // namespace device
