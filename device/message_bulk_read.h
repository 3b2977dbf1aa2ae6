// Inside the device's message store: many messages read at once for read_messages
// (message_store.h), in runs of ids close together, each run as of one moment of the
// store. Used by the store's files only.
#pragma once

#include "device/message_db.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace device::message_db {

// Fills records[i] for each (row id, i) of `wanted`, which is sorted; a message not in
// the store `store` stays not found. Anything but kOk: the records are not to be
// trusted.
HResult read_message_records(Connection& c, std::int64_t store,
                             const std::vector<std::pair<std::int64_t, std::size_t>>& wanted,
                             std::vector<MessageRecord>& records);

}  // namespace device::message_db
