// threadly-phone program commands: programs a person installs on the phone beside
// Threadly. "Kinlist" is the sibling contacts application; its stand-in records every
// start (one line, the arguments separated by tabs) so that tests can see how it was
// asked to open a contact.
#include "device/device_root.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tools/common/command_line.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using tools::Arguments;
using tools::CommandRegistration;
using tools::Failure;

struct KnownProgram {
    const char* name;          // as the command names it
    const char16_t* app_name;  // the registry's name of its install folder
    const char* folder;        // its install folder on the phone
    const char* exe;
};

constexpr KnownProgram kPrograms[] = {
    {"Kinlist", u"Orvano Kinlist", "/Program Files/Kinlist", "Kinlist.exe"},
};

const KnownProgram& known(const std::string& name) {
    for (const KnownProgram& program : kPrograms)
        if (name == program.name) return program;
    throw tools::UsageError("unknown program " + name + " (known: Kinlist)");
}

std::u16string apps_key(const KnownProgram& program) {
    return std::u16string(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\") + program.app_name;
}

std::string log_file(const KnownProgram& program) {
    return device::host_path(std::string(program.folder) + "/" + program.name + ".log");
}

const CommandRegistration install("program install", "program install NAME", [](Arguments& args) {
    const KnownProgram& program = known(args.positional(1, "program install NAME")[0]);
    const fs::path folder = device::host_path(program.folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw Failure("cannot create " + folder.string());
    const fs::path exe = folder / program.exe;
    {
        std::ofstream out(exe, std::ios::binary | std::ios::trunc);
        out << "#!/bin/sh\n"
               "dir=\"$(cd \"$(dirname \"$0\")\" && pwd)\"\n"
               "(IFS=\"$(printf '\\t')\"; printf '%s\\n' \"$*\") >> \"$dir/"
            << program.name << ".log\"\nexit 0\n";
        if (!out) throw Failure("cannot write " + exe.string());
    }
    ::chmod(exe.c_str(), 0755);
    if (!threadly::reg_write_string(apps_key(program), u"InstallDir", threadly::to_utf16(program.folder)))
        throw Failure("cannot register the install folder");
    std::cout << program.folder << "/" << program.exe << "\n";
    return 0;
});

const CommandRegistration uninstall("program uninstall", "program uninstall NAME", [](Arguments& args) {
    const KnownProgram& program = known(args.positional(1, "program uninstall NAME")[0]);
    threadly::reg_delete_value(apps_key(program), u"InstallDir");
    std::error_code ec;
    fs::remove_all(device::host_path(program.folder), ec);
    return 0;
});

const CommandRegistration show_log("program log", "program log NAME", [](Arguments& args) {
    const KnownProgram& program = known(args.positional(1, "program log NAME")[0]);
    std::ifstream in(log_file(program), std::ios::binary);
    std::cout << in.rdbuf();
    return 0;
});

}  // namespace
