// The chat cache file: every chat's name, number, unread count and the entry id and
// folder of each of its messages, so that the chat list is there at start-up without
// reading the store. Little-endian: version 1 in 4 bytes, the chat records, then the
// last 8 bytes: cache_checksum of every byte before them. A file whose checksum does
// not match (one written before the checksum, or damaged since) is not used.
#pragma once

#include "chat/message.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

inline constexpr char16_t kCachePath[] = u"%app_path%/cache";
inline constexpr std::int32_t kCacheVersion = 1;
inline constexpr std::int32_t kCacheMaxMessages = 20000;

inline constexpr std::size_t kCacheChecksumSize = 8;

// A 64-bit hash of the bytes, 8 at a time, fast enough to check a whole cache at every
// start-up. Any change confined to one 8-byte word always changes it.
std::uint64_t cache_checksum(const std::uint8_t* data, std::size_t size);

// The bytes of a cache holding the chats (chats without messages are left out).
std::string cache_bytes(const std::vector<std::unique_ptr<Chat>>& chats);

// Reads cache bytes, appending each complete chat to `chats`; the entry ids of the
// messages share `data`. False at the first thing that is not right (with a
// "load_cache<step>" log line); chats read before it stay appended. A checksum that
// does not match fails before any chat is read.
bool parse_cache(const std::shared_ptr<const std::uint8_t[]>& data, std::size_t size,
                 std::vector<std::unique_ptr<Chat>>& chats);

// Reads a whole cache file and parses it (load_cache of the engine reads its own file
// this way). False, with a "load_cache<step>" log line, when it cannot be used.
bool read_cache_file(const std::string& host_path, std::vector<std::unique_ptr<Chat>>& chats);

// Writes the file through a temporary file in the same folder, renamed over it only
// once every byte is written: a failed write leaves the previous file as it was.
bool write_cache_file(const std::string& host_path, const std::vector<std::unique_ptr<Chat>>& chats);

}  // namespace threadly
