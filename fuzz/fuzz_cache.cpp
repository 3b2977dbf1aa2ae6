// The chat cache reader on arbitrary bytes: it fails cleanly, never reads past the
// data, never makes room for more than the data holds, and what it loads writes back
// to a cache that loads again.
#include "chat/chat_cache.h"
#include "device/device_root.h"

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
    if (!threadly::parse_cache(copy, size, chats)) return 0;
    const std::string again = threadly::cache_bytes(chats);
    std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[again.size()]);
    std::memcpy(bytes.get(), again.data(), again.size());
    std::vector<std::unique_ptr<threadly::Chat>> reread;
    if (!threadly::parse_cache(bytes, again.size(), reread) || reread.size() != chats.size()) std::abort();
    return 0;
}
