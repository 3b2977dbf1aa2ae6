// Libraries that the device serves from a table of built-in modules, in place of
// loading code from files: "pimstore.dll", "phone.dll" and the like.
#pragma once

#include <map>
#include <string>

namespace device {

struct Module {
    std::string name;
    std::map<std::string, void*> exports;
};

// Finds a built-in module by file name (case-insensitive, folders ignored).
Module* find_module(const std::string& file_name);

// Adds or replaces a module. Later modules of the device register themselves here.
void register_module(const std::string& name, std::map<std::string, void*> exports);

// Takes a module or one export away (tests reach the "library not valid" and "no
// function" paths this way). True when something was removed.
bool remove_module(const std::string& name);
bool remove_export(const std::string& module, const std::string& export_name);

// Puts the device's own modules ("pimstore.dll", "phone.dll") back as they came.
void restore_builtin_modules();

}  // namespace device
