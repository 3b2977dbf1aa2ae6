// Starting programs on the device: posix_spawn with an argument vector, never a shell.
#pragma once

#include <string>
#include <vector>

namespace device {

// Splits a command-line parameter text into arguments: blanks separate, double quotes
// group, a backslash before a quote keeps the quote.
std::vector<std::string> split_arguments(const std::string& parameters);

// Starts the program at the host path with the arguments; a file that is not
// executable is opened with the desktop's opener where one exists. True when started.
bool start_program(const std::string& host_path, const std::vector<std::string>& arguments);

}  // namespace device
