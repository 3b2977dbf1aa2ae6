// Files, directories and storage cards.
#pragma once

#include "platform/time.h"

#include <cstdint>
#include <functional>
#include <string>

namespace threadly {

inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

struct FileInfo {
    std::u16string path;
    std::uint32_t attributes = kInvalidFileAttributes;  // all bits set: no such file
    std::uint64_t size = 0;
    FileTime creation_time = 0;    // local
    FileTime last_write_time = 0;  // local
    int last_error = 0;

    bool exists() const { return attributes != kInvalidFileAttributes; }
    bool is_directory() const { return exists() && (attributes & kFileAttributeDirectory) != 0; }
};

FileInfo file_info(const std::u16string& path);

// Non-zero (the errno: EROFS, ENOSPC) when the device's storage refuses writes now;
// writers of whole files ask before they start.
int write_refused();

// Creates the directory and every missing parent, parent first.
void create_directory(const std::u16string& path);
bool delete_file(const std::u16string& path);

// The path of the file that the phone opens for this path: file names compare without
// regard to ASCII case there, so "GERMAN.lng" opens german.lng. The folder part is
// kept as given; the path itself when no file of that name exists.
std::u16string path_ignoring_case(const std::u16string& path);

// Bytes available to the caller / total bytes of the volume; 0 on failure.
std::uint64_t free_space(const std::u16string& path);
std::uint64_t total_space(const std::u16string& path);

// Storage cards of more than 1,000,000 bytes that do not hold My Documents, each as a
// device path ("/" + name); the callback returns false to stop. Always true.
bool find_drives(const std::function<bool(const std::u16string& card_path)>& callback);

class FileVisitor {
public:
    virtual ~FileVisitor() = default;
    // Each returns false to end the search.
    virtual bool on_file(const std::u16string& path) = 0;
    virtual bool on_directory(const std::u16string& path) = 0;
};

// Files matching the file pattern, then directories matching the directory pattern
// (and, when recursive, the same search inside each). Always true.
bool find_files(FileVisitor& visitor, const std::u16string& directory, const std::u16string& file_pattern,
                const std::u16string& directory_pattern, bool recursive);

}  // namespace threadly
