// Whole files read into memory by the skin loaders and tools. Only regular files are
// read, and none larger than a limit: a folder or a device node given where a file
// belongs must fail cleanly, never ask for a buffer of whatever size it claims.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace threadly {

// Far beyond any skin, picture or language file the phone uses.
inline constexpr std::uint64_t kMaxSkinFileBytes = 64u << 20;

enum class FileRead {
    Ok,
    CannotOpen,
    NotAFile,  // a folder, a device, a pipe
    TooLarge,
    ShortRead,  // the file shrank while it was read; `bytes` holds what was read
};

FileRead read_file_bytes(const std::string& host_file, std::vector<unsigned char>& bytes,
                         std::uint64_t limit = kMaxSkinFileBytes);

// "cannot be opened", "is not a file", ... for a message after the file's name.
const char* file_read_problem(FileRead result);

}  // namespace threadly
