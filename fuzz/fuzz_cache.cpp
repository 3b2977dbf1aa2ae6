// The chat cache reader on arbitrary bytes: it fails cleanly, never reads past the
// data, never makes room for more than the data holds, and what it loads writes back
// to a cache that loads again. Read as a file (through the reader's moving window) the
// same bytes load the same chats, or fail alike.
#include "chat/chat_cache.h"
#include "device/device_root.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The log reads the registry: keep it in a device root of its own, never the user's.
    static const std::string root = (std::filesystem::temp_directory_path() / "threadly-fuzz-cache").string();
    device::set_root(root);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that any read past the end is caught.
    std::shared_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    // Half the inputs (by a bit of their checksum field) get the checksum their bytes
    // need: a mutation rarely keeps one right, and the parser behind the check must
    // still be reached. The other half try the check itself.
    if (size >= threadly::kCacheChecksumSize && (data[size - 1] & 1) != 0) {
        const std::size_t content = size - threadly::kCacheChecksumSize;
        const std::uint64_t sum = threadly::cache_checksum(copy.get(), content);
        for (std::size_t i = 0; i < threadly::kCacheChecksumSize; ++i)
            copy[content + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    }
    std::vector<std::unique_ptr<threadly::Chat>> chats;
    const bool parsed = threadly::parse_cache(copy, size, chats);
    // The file: a memory file, named through /proc, so that no disk is touched.
    static const int file = memfd_create("threadly-fuzz-cache", 0);
    if (file >= 0 && ftruncate(file, 0) == 0 && pwrite(file, copy.get(), size, 0) == static_cast<ssize_t>(size)) {
        std::vector<std::unique_ptr<threadly::Chat>> from_file;
        const bool read = threadly::read_cache_file("/proc/self/fd/" + std::to_string(file), from_file);
        if (read != parsed || from_file.size() != chats.size()) std::abort();
        if (parsed && threadly::cache_bytes(from_file) != threadly::cache_bytes(chats)) std::abort();
    }
    if (!parsed) return 0;
    const std::string again = threadly::cache_bytes(chats);
    std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[again.size()]);
    std::memcpy(bytes.get(), again.data(), again.size());
    std::vector<std::unique_ptr<threadly::Chat>> reread;
    if (!threadly::parse_cache(bytes, again.size(), reread) || reread.size() != chats.size()) std::abort();
    return 0;
}
