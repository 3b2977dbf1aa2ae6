/*
 * Copies raw id bytes into a shared buffer the entry_id holds; zero length returns an empty id.
 */
#include "chat/message.h"

namespace threadly {

entry_id entry_id::copy_of(const void* bytes, std::size_t length) {
    if (length == 0) return {};
    std::shared_ptr<std::uint8_t[]> buffer(new std::uint8_t[length]);
    std::memcpy(buffer.get(), bytes, length);
    return entry_id(std::move(buffer), 0, length);
}

}  // namespace threadly
