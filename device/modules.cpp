#include "device/modules.h"

#include "device/pim.h"
#include "device/screen/aygshell.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

namespace device {
namespace {

struct ModuleTable {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<Module>> modules;  // by lower-case name
    // A module taken away stays in memory: a program that loaded it keeps a valid
    // handle, as a loaded library stays mapped when its file goes.
    std::vector<std::unique_ptr<Module>> retired;
};

std::string key_of(const std::string& file_name) {
    std::string name = file_name.substr(file_name.find_last_of("/\\") + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// A module put back under a name it had before is the same object again, so handles
// taken earlier see what the device serves now.
void add(ModuleTable& t, const std::string& name, std::map<std::string, void*> exports) {
    const std::string key = key_of(name);
    auto& slot = t.modules[key];
    if (!slot) {
        auto old = std::find_if(t.retired.begin(), t.retired.end(),
                                [&](const std::unique_ptr<Module>& m) { return key_of(m->name) == key; });
        if (old != t.retired.end()) {
            slot = std::move(*old);
            t.retired.erase(old);
        } else {
            slot = std::make_unique<Module>();
        }
    }
    slot->name = name;
    slot->exports = std::move(exports);
}

void add_builtin_modules(ModuleTable& t) {
    add(t, "pimstore.dll", pimstore_exports());
    add(t, "phone.dll", phone_exports());
    add(t, "aygshell.dll", aygshell_exports());
}

ModuleTable& table() {
    static ModuleTable instance;
    static std::once_flag builtins;
    std::call_once(builtins, [] { add_builtin_modules(instance); });
    return instance;
}

}  // namespace

Module* find_module(const std::string& file_name) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.modules.find(key_of(file_name));
    return it == t.modules.end() ? nullptr : it->second.get();
}

void register_module(const std::string& name, std::map<std::string, void*> exports) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    add(t, name, std::move(exports));
}

bool remove_module(const std::string& name) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.modules.find(key_of(name));
    if (it == t.modules.end()) return false;
    t.retired.push_back(std::move(it->second));
    t.modules.erase(it);
    return true;
}

bool remove_export(const std::string& module, const std::string& export_name) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.modules.find(key_of(module));
    return it != t.modules.end() && it->second->exports.erase(export_name) > 0;
}

void restore_builtin_modules() {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    add_builtin_modules(t);
}

}  // namespace device
