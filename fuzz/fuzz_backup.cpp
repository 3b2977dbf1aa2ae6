// Restore reads a backup document from outside: any bytes must give a clean result.
#include "chat/backup_document.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<threadly::BackupChat> chats;
    threadly::read_backup_buffer(data, size, chats);
    return 0;
}
