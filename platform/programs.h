// Libraries and other programs.
#pragma once

#include <string>

namespace device {
struct Module;
}

namespace threadly {

using ModuleHandle = device::Module*;

// The library of that (expanded) name, or null when the device has none.
ModuleHandle load_library(const std::u16string& name);
// An export of a loaded library, or null.
void* get_proc_address(ModuleHandle module, const std::string& name);

// Starts a program, or opens a document with its associated program. Logs the call.
bool execute_file(const std::u16string& file, const std::u16string& parameters);
// Starts a program with exactly one argument, whatever it holds (a link taken from a
// message): it is neither split at blanks nor read for quotes. Logs the call.
bool execute_file_with_argument(const std::u16string& file, const std::u16string& argument);

// "InstallDir" of HKEY_LOCAL_MACHINE\Software\Apps\<app_name>, joined with the
// executable; true when that file exists.
bool find_installed_app(const std::u16string& app_name, const std::u16string& exe_name, std::u16string& output);

}  // namespace threadly
