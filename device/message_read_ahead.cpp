/*
 * Fills and searches the read-ahead cache. fill takes the change stamp, then reads up to batch
 * messages of one folder from the given id on, then all their recipient rows, in one read
 * transaction. find answers an entry only while the stamp it was read at is still the current one,
 * so any commit in between makes every lookup miss and forces a refill.
 */
#include "device/message_read_ahead.h"

#include <algorithm>
#include <utility>

namespace device::message_db {

const ReadAhead::Entry* ReadAhead::find(std::int64_t id, std::uint64_t now) const {
    // Entries read at another stamp may no longer match the store, so a moved stamp hides all of
    // them, as does a fill that failed.
    if (!valid || stamp != now) return nullptr;
    auto it = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const Entry& e, std::int64_t wanted) { return e.id < wanted; });
    return it != entries.end() && it->id == id ? &*it : nullptr;
}

HResult ReadAhead::fill(Connection& c, std::int64_t id, std::uint64_t now) {
    valid = false;
    entries.clear();
    stamp = now;  // read before the rows: a commit after it moves it on
    // Inside a caller's transaction the rows already belong to its snapshot; otherwise a BEGIN of
    // its own makes the messages and their recipients one moment of the store.
    const bool own = !c.db.in_transaction();
    if (own && !c.db.exec_kept("BEGIN")) return kErrorBusy;
    HResult result = read_rows(c, id);
    if (own) c.db.exec_kept("COMMIT");
    // A failed read leaves no half-filled entries behind, so find misses until a later fill
    // succeeds.
    valid = result == kOk;
    if (!valid) entries.clear();
    return result;
}

HResult ReadAhead::read_rows(Connection& c, std::int64_t id) {
    {
        // ?1 is both the first id and the message whose folder is read: id 40 with batch 4 gives
        // the first four ids from 40 upward in that folder, columns starting at index 2.
        static const std::string kRows = std::string("SELECT m.id, f.store, ") + kColumnList +
                                         " FROM messages m JOIN folders f ON f.id = m.folder"
                                         " WHERE m.folder = (SELECT folder FROM messages WHERE id = ?1)"
                                         " AND m.id >= ?1 ORDER BY m.id LIMIT ?2";
        Query q(c, kRows);
        if (!q.ok()) return kErrorCallFailed;
        q->bind(1, id).bind(2, batch);
        int rc;
        while ((rc = q->step()) == SQLITE_ROW)
            entries.push_back({q->column_int(0), q->column_int(1),
                               std::make_shared<const ColumnValues>(column_values(*q, 2)), {}});
        if (rc != SQLITE_DONE) return result_of(rc);
    }
    if (entries.empty()) return kOk;
    // One query over the whole id range, ordered by message, is walked alongside the entries; rows
    // of messages in the range that belong to other folders match no entry and are skipped.
    Query q(c,
            "SELECT message, position, type, addrtype, name, address FROM recipients"
            " WHERE message BETWEEN ?1 AND ?2 ORDER BY message, position");
    if (!q.ok()) return kErrorCallFailed;
    q->bind(1, entries.front().id).bind(2, entries.back().id);
    auto entry = entries.begin();
    RowSet rows;  // the current entry's
    auto keep_rows = [&] {
        if (!rows.empty()) entry->recipients = std::make_shared<const RowSet>(std::exchange(rows, {}));
    };
    int rc;
    while ((rc = q->step()) == SQLITE_ROW) {
        const std::int64_t message = q->column_int(0);
        // Moves to the entry for this message, storing the rows gathered for each entry passed on
        // the way.
        while (entry != entries.end() && entry->id < message) {
            keep_rows();
            ++entry;
        }
        // Past the last entry no later recipient row can match, so reading stops.
        if (entry == entries.end()) break;
        if (entry->id == message) rows.push_back(recipient_row(*q, 1));
    }
    if (entry != entries.end()) keep_rows();
    // Stopping at the break leaves rc at SQLITE_ROW, which is not a failure.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return result_of(rc);
    return kOk;
}

}  // namespace device::message_db
