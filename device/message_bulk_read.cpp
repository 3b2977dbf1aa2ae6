#include "device/message_bulk_read.h"

#include "device/problem.h"

namespace device::message_db {
namespace {

using Wanted = std::pair<std::int64_t, std::size_t>;

// A run takes up to this many ids...
constexpr std::size_t kRunIds = 256;
// ...while the rows between its first and last id stay within four per id and a few
// more: a run of ids far apart would scan rows nobody asked for.
constexpr std::int64_t kRowsPerId = 4;
constexpr std::int64_t kSpareRows = 64;

std::optional<std::u16string> text_column(Statement& q, int column) {
    if (q.column_is_null(column)) return std::nullopt;
    return bytes_text(q.column_blob_view(column));
}

std::optional<std::int64_t> number_column(Statement& q, int column) {
    if (q.column_is_null(column)) return std::nullopt;
    return q.column_int(column);
}

// The rows of one run: messages by row id, which scans the table in order instead of
// seeking each row from an index; then their recipients.
HResult read_run(Connection& c, std::int64_t store, const Wanted* first, const Wanted* last,
                 std::vector<MessageRecord>& records) {
    Query q(c,
            "SELECT m.id, f.store, m.flags, m.delivery_time, m.modification_time, m.subject, m.message_class,"
            " m.sender_name, m.sender_address FROM messages m JOIN folders f ON f.id = m.folder"
            " WHERE m.id BETWEEN ?1 AND ?2 ORDER BY m.id");
    if (!q.ok()) return kErrorCallFailed;
    q->bind(1, first->first).bind(2, (last - 1)->first);
    const Wanted* w = first;
    int rc;
    while ((rc = q->step()) == SQLITE_ROW) {
        const std::int64_t id = q->column_int(0);
        while (w != last && w->first < id) ++w;
        if (w == last) break;
        if (w->first != id || q->column_int(1) != store) continue;
        MessageRecord& record = records[w->second];
        record.found = true;
        record.flags = number_column(*q, 2);
        record.delivery_time = number_column(*q, 3);
        record.modification_time = number_column(*q, 4);
        record.subject = text_column(*q, 5);
        record.message_class = text_column(*q, 6);
        record.sender_name = text_column(*q, 7);
        record.sender_address = text_column(*q, 8);
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return result_of(rc);

    Query r(c,
            "SELECT message, name, address FROM recipients WHERE message BETWEEN ?1 AND ?2"
            " ORDER BY message, position");
    if (!r.ok()) return kErrorCallFailed;
    r->bind(1, first->first).bind(2, (last - 1)->first);
    w = first;
    while ((rc = r->step()) == SQLITE_ROW) {
        const std::int64_t message = r->column_int(0);
        while (w != last && w->first < message) ++w;
        if (w == last) break;
        if (w->first != message || !records[w->second].found) continue;
        records[w->second].recipients.push_back({text_column(*r, 1), text_column(*r, 2)});
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return result_of(rc);

    // An id asked for twice answers twice.
    for (const Wanted* p = first + 1; p != last; ++p)
        if (p->first == (p - 1)->first) records[p->second] = records[(p - 1)->second];
    return kOk;
}

}  // namespace

HResult read_message_records(Connection& c, std::int64_t store, const std::vector<Wanted>& wanted,
                             std::vector<MessageRecord>& records) {
    const Wanted* const end = wanted.data() + wanted.size();
    for (const Wanted* first = wanted.data(); first != end;) {
        const Wanted* last = first + 1;
        while (last != end && static_cast<std::size_t>(last - first) < kRunIds &&
               last->first - first->first < kRowsPerId * (last - first + 1) + kSpareRows)
            ++last;
        // Inside a caller's batch its transaction already holds the moment.
        const bool own = !c.db.in_transaction();
        if (own && !c.db.exec_kept("BEGIN")) return kErrorBusy;
        const HResult result = read_run(c, store, first, last, records);
        if (own) c.db.exec_kept("COMMIT");
        if (result != kOk) {
            set_problem(c.path + ": " + c.db.last_error());
            return result;
        }
        first = last;
    }
    return kOk;
}

}  // namespace device::message_db
