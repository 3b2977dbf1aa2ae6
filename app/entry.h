// The program's entry point: a second start hands its command line to the running
// instance and ends; the first runs the controller on the application shell.
#pragma once

#include <string>

namespace threadly {

// Returns the process's exit status: 0, or 1 when there is no phone or the skin lacks
// what the screens need (said on stderr).
int run_threadly(const std::u16string& command_line);

// What the phone starts for a new unread SMS: ThreadlyApp in the running executable's
// folder, quoted, then " message".
std::u16string notification_program_text();

}  // namespace threadly
