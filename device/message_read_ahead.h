// Inside the device's message store: messages of one folder read ahead of their
// opening, in id order, with their recipient rows, as of one value of the change
// counter. A caller that opens messages in id order (a pass reading what is new) gets
// them a few hundred per query; one that opens here and there reads one message per
// query, as without it.
#pragma once

#include "device/message_columns.h"

#include <memory>
#include <vector>

namespace device::message_db {

struct ReadAhead {
    struct Entry {
        std::int64_t id = 0;
        std::int64_t store = 0;
        // Shared with the messages opened from it: opening one copies no text.
        std::shared_ptr<const ColumnValues> columns;
        std::shared_ptr<const RowSet> recipients;  // null: none
    };
    static constexpr std::int64_t kMaxBatch = 256;

    // The entry of the message while the store has not changed since it was read.
    const Entry* find(std::int64_t id, std::uint64_t now) const;
    // Reads up to `batch` messages of the message's folder from the message on.
    HResult fill(Connection& c, std::int64_t id, std::uint64_t now);

    std::uint64_t stamp = 0;
    bool valid = false;
    std::vector<Entry> entries;  // ascending ids
    bool served_last = false;    // the last entry was opened: reading goes on past it
    std::int64_t batch = 1;

private:
    HResult read_rows(Connection& c, std::int64_t id);
};

}  // namespace device::message_db
