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
    std::vector<std::unique_ptr<threadly::Chat>> chats;
    if (!threadly::parse_cache(copy, size, chats)) return 0;
    const std::string again = threadly::cache_bytes(chats);
    std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[again.size()]);
    std::memcpy(bytes.get(), again.data(), again.size());
    std::vector<std::unique_ptr<threadly::Chat>> reread;
    if (!threadly::parse_cache(bytes, again.size(), reread) || reread.size() != chats.size()) std::abort();
    return 0;
}
