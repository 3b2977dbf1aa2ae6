#include "device/modules.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace device {
namespace {

struct ModuleTable {
    std::mutex lock;
    std::map<std::string, Module> modules;  // by lower-case name
};

ModuleTable& table() {
    static ModuleTable instance;
    return instance;
}

std::string key_of(const std::string& file_name) {
    std::string name = file_name.substr(file_name.find_last_of("/\\") + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

}  // namespace

Module* find_module(const std::string& file_name) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.modules.find(key_of(file_name));
    return it == t.modules.end() ? nullptr : &it->second;
}

void register_module(const std::string& name, std::map<std::string, void*> exports) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    t.modules[key_of(name)] = Module{name, std::move(exports)};
}

bool remove_module(const std::string& name) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    return t.modules.erase(key_of(name)) > 0;
}

bool remove_export(const std::string& module, const std::string& export_name) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.modules.find(key_of(module));
    return it != t.modules.end() && it->second.exports.erase(export_name) > 0;
}

}  // namespace device
