// A scratch device root and program folder for one test: tests never touch the
// user's device or the real program folder.
#pragma once

#include <string>
#include <vector>

namespace threadly::testing {

class ScratchDevice {
public:
    ScratchDevice();
    ~ScratchDevice();
    ScratchDevice(const ScratchDevice&) = delete;
    ScratchDevice& operator=(const ScratchDevice&) = delete;

    const std::string& root() const { return root_; }
    const std::string& app_dir() const { return app_dir_; }
    // Host path of a file under the device root.
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

private:
    std::string base_;
    std::string root_;
    std::string app_dir_;
};

// Folder where the build puts the programs (threadly-phone, threadly-engine, ...).
std::string bin_dir();
// Runs a program of the build with arguments (no shell); returns its exit status and
// fills output with what it printed on stdout.
int run_tool(const std::string& tool, const std::vector<std::string>& args, std::string* output = nullptr,
             std::string* errors = nullptr);
// The same for any program, by its full path (the host's own tools).
int run_program(const std::string& program, const std::vector<std::string>& args, std::string* output = nullptr,
                std::string* errors = nullptr);

}  // namespace threadly::testing
