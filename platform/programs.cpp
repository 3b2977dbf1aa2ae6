/*
 * Thin wrappers that expand paths, convert text to UTF-8 and hand library lookups, program starts
 * and the installed-app lookup to the device layer.
 */
#include "platform/programs.h"

#include "device/launcher.h"
#include "device/modules.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace threadly {

// The name goes through host_path, so macros and the device-root rule apply before the lookup.
ModuleHandle load_library(const std::u16string& name) { return device::find_module(host_path(name)); }

void* get_proc_address(ModuleHandle module, const std::string& name) {
    if (!module) return nullptr;
    auto it = module->exports.find(name);
    return it == module->exports.end() ? nullptr : it->second;
}

bool execute_file(const std::u16string& file, const std::u16string& parameters) {
    const std::u16string expanded = expand_path(file);
    log() << u"execute_file(" << expanded << u"} {" << parameters << u")\n";
    // The parameters are split into separate arguments here, while execute_file_with_argument
    // passes its text whole as one argument.
    return device::start_program(to_utf8(expanded), device::split_arguments(to_utf8(parameters)));
}

bool execute_file_with_argument(const std::u16string& file, const std::u16string& argument) {
    const std::u16string expanded = expand_path(file);
    log() << u"execute_file(" << expanded << u"} {" << argument << u")\n";
    return device::start_program(to_utf8(expanded), {to_utf8(argument)});
}

bool find_installed_app(const std::u16string& app_name, const std::u16string& exe_name, std::u16string& output) {
    std::u16string dir;
    reg_read_string(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\" + app_name, u"InstallDir", dir);
    // reg_read_string leaves dir untouched on failure, so a missing value or one that is not a
    // string ends here with false.
    if (dir.empty()) return false;
    // output is set before the existence check, so it holds the joined path even when false is
    // returned.
    output = dir + u'/' + exe_name;
    return file_info(output).exists();
}

}  // namespace threadly
