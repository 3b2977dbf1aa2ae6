/*
 * Gives each test a throwaway device: the constructor makes a unique temp folder with device and
 * app subfolders and points the device layer and THREADLY_APP_PATH at them, and the destructor
 * deletes the tree. run_tool finds a tool in bin_dir and hands it to run_program, which starts it
 * with posix_spawn, collects its stdout and stderr through temp files and returns its exit status.
 */
#include "tests/support/scratch_device.h"

#include "device/device_root.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace threadly::testing {
namespace fs = std::filesystem;

ScratchDevice::ScratchDevice() {
    std::string pattern = (fs::temp_directory_path() / "threadly-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; if it fails the whole process aborts.
    if (!mkdtemp(pattern.data())) std::abort();
    base_ = pattern;
    root_ = base_ + "/device";
    app_dir_ = base_ + "/app";
    fs::create_directories(app_dir_);
    // The device root and app path are set before device::init runs.
    device::set_root(root_);
    setenv("THREADLY_APP_PATH", app_dir_.c_str(), 1);
    setenv("THREADLY_NO_OPENER", "1", 1);
    device::init(bin_dir());
}

ScratchDevice::~ScratchDevice() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(base_, ec);
}

std::string bin_dir() {
    // A non-empty THREADLY_BIN_DIR wins; otherwise the tools are looked up in bin next to the test
    // executable's folder.
    if (const char* dir = std::getenv("THREADLY_BIN_DIR"); dir && *dir) return dir;
    return device::executable_dir() + "/../bin";
}

int run_tool(const std::string& tool, const std::vector<std::string>& args, std::string* output, std::string* errors) {
    return run_program(bin_dir() + "/" + tool, args, output, errors);
}

int run_program(const std::string& program, const std::vector<std::string>& args, std::string* output,
                std::string* errors) {
    // The names depend only on the pid, so calls in one process reuse the same pair of files,
    // truncated on open and removed afterwards.
    const std::string out_file = (fs::temp_directory_path() / ("threadly-out-" + std::to_string(getpid()))).string();
    const std::string err_file = out_file + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // argv[0] is the program path, and the list ends with a null pointer as exec requires.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If the spawn fails, -1 is returned and output and errors are left untouched.
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    auto slurp = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    if (output) *output = slurp(out_file);
    if (errors) *errors = slurp(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    // A normal exit gives its status; death by signal gives 128 plus the signal number, as shells
    // report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace threadly::testing
