// threadly-engine backup and restore.
#include "chat/chat_engine.h"
#include "device/device_root.h"
#include "device/problem.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tools/common/command_line.h"
#include "tools/threadly-engine/chat_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace {

using tools::Arguments;
using tools::CommandRegistration;
using tools::Failure;

// clear_problem comes first so that store_problem reports only what this run recorded; the chats
// are loaded before the backup is taken.
const CommandRegistration backup_command("backup", "backup", [](Arguments& args) {
    args.positional(0, "backup");
    threadly::ChatEngine engine;
    device::clear_problem();
    engine.update_chats(false, false);
    const threadly::ChatEngine::BackupOutcome outcome = engine.backup();
    const std::string path = threadly::host_path(outcome.path);
    if (outcome.store_unreadable)
        throw Failure("cannot read the message store: " + engine_tool::store_problem() + "; nothing was written to " + path);
    // errno is whatever it holds once backup returns.
    if (!outcome.saved) throw Failure("the backup could not be written to " + path + " (" + std::strerror(errno) + ")");
    // Prints the backup's host path on success.
    std::cout << path << "\n";
    return 0;
});

// The program sees only the phone's files: a backup given by a host path outside the
// device root is copied onto the phone first, as a person would copy it.
std::u16string device_path_for(const std::string& path) {
    namespace fs = std::filesystem;
    // Filesystem errors come back through ec and do not throw.
    std::error_code ec;
    const fs::path host = fs::absolute(path, ec);
    // Anything that is not an existing regular file on the host is passed on unchanged, as a
    // device path.
    if (ec || !fs::is_regular_file(host, ec)) return threadly::to_utf16(path);  // a device path
    const fs::path root = fs::weakly_canonical(device::root(), ec);
    const fs::path file = fs::weakly_canonical(host, ec);
    // A file already under the device root is passed as its canonical host path, with no copy.
    if (file.string().rfind(root.string() + "/", 0) == 0) return threadly::to_utf16(file.string());
    // Other files go to /Temp under their own name, overwriting an earlier copy of the same name.
    const std::u16string copy = u"/Temp/" + threadly::to_utf16(file.filename().string());
    fs::create_directories(fs::path(threadly::host_path(u"/Temp")), ec);
    fs::copy_file(file, threadly::host_path(copy), fs::copy_options::overwrite_existing, ec);
    // Only the copy's error is checked here; copy_file overwrites ec, so an earlier failure to
    // create /Temp surfaces through the copy.
    if (ec) throw Failure("cannot copy " + path + " onto the phone: " + ec.message());
    return copy;
}

std::string read_problem(threadly::BackupReadResult result) {
    switch (result) {
        case threadly::BackupReadResult::Ok: return "read";
        case threadly::BackupReadResult::NotLoaded: return "not readable as XML";
        case threadly::BackupReadResult::NoHtml: return "no html element";
        case threadly::BackupReadResult::NoBody: return "no body element";
        case threadly::BackupReadResult::NoMessages: return "no messages";
        case threadly::BackupReadResult::BadLine: return "a message line that cannot be restored";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown";
}

const CommandRegistration restore_command("restore", "restore PATH", [](Arguments& args) {
    const std::string path = args.positional(1, "restore PATH")[0];
    threadly::ChatEngine engine;
    device::clear_problem();
    threadly::ChatEngine::RestoreOutcome outcome;
    if (!engine.restore(device_path_for(path), &outcome)) {
        // A failed read leaves the store untouched; otherwise the read succeeded and storing the
        // messages failed.
        if (outcome.read != threadly::BackupReadResult::Ok)
            throw Failure(path + " is not a backup that can be restored whole (" + read_problem(outcome.read) +
                          "); nothing was changed");
        throw Failure("0 of " + std::to_string(outcome.messages) + " messages restored: " +
                      engine_tool::store_problem() + "; the store is unchanged");
    }
    // The chats are reloaded so the printed count reflects the restored store.
    engine.update_chats(false, false);
    std::cout << engine.chats.size() << "\n";
    return 0;
});

}  // namespace
