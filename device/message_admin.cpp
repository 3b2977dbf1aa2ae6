/*
 * Carries out the phone's own actions on its SMS store: adding arrived messages, listing, finding,
 * deleting, marking read, moving the submitted Outbox to Sent items, renaming a store and reading
 * the unread count. Each public call reaches the one shared connection through Access, which takes
 * the connection lock for the call. Each write runs in a Transaction and calls sync_unread_count
 * before committing, so the registry's count follows the Inbox's. Reads go through
 * select_messages, which fetches all rows first and only then their recipients, and clears its
 * output on any failure. Callers name messages by entry ids built from the store's uid and the row
 * id.
 */
#include "device/message_admin.h"

#include "device/message_columns.h"
#include "device/message_db.h"
#include "device/message_store.h"
#include "device/problem.h"

#include <ctime>
#include <optional>

namespace device {
namespace {

using namespace message_db;

// Text is stored as a blob of UTF-16 little-endian bytes made by text_bytes; an absent optional
// becomes SQL NULL, so the property reads back as absent.
void bind_text(Statement& st, int index, const std::optional<std::u16string>& text) {
    if (!text) {
        st.bind_null(index);
        return;
    }
    const std::string bytes = text_bytes(*text);
    st.bind_blob(index, bytes.data(), bytes.size());
}

// NULL for an absent number keeps zero apart from no value at all.
void bind_number(Statement& st, int index, const std::optional<std::int64_t>& value) {
    if (value)
        st.bind(index, *value);
    else
        st.bind_null(index);
}

// NULL reads back as no value; any other blob is decoded in byte pairs by bytes_text.
std::optional<std::u16string> text_column(Statement& st, int index) {
    if (st.column_is_null(index)) return std::nullopt;
    return bytes_text(st.column_blob(index));
}

// Inserts one message with its recipients and properties; within a transaction.
bool insert_message(Connection& c, StoredMessage& m) {
    // The target is the folder of this kind in the SMS store with the lowest row id; 0 means no
    // such folder, and then nothing is inserted.
    const std::int64_t folder = sms_folder(c, static_cast<int>(m.folder));
    if (folder == 0) return false;
    {
        // The prepared statement is cached on the connection by its SQL text and is reset when q
        // leaves this block, before last_insert_rowid and the recipient inserts below.
        Query q(c,
                "INSERT INTO messages (folder, flags, subject, message_class, sender_name, sender_address,"
                " delivery_time, modification_time, status, submitted) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        if (!q.ok()) return false;
        q->bind(1, folder);
        // flags and status are uint32 optionals, widened to int64 only for binding.
        bind_number(*q, 2, m.flags ? std::optional<std::int64_t>(*m.flags) : std::nullopt);
        bind_text(*q, 3, m.subject);
        bind_text(*q, 4, m.message_class);
        bind_text(*q, 5, m.sender_name);
        bind_text(*q, 6, m.sender_address);
        bind_number(*q, 7, m.delivery_time);
        bind_number(*q, 8, m.modification_time);
        bind_number(*q, 9, m.status ? std::optional<std::int64_t>(*m.status) : std::nullopt);
        // The submitted column is NOT NULL, so false is stored as 0.
        q->bind(10, m.submitted ? 1 : 0);
        if (!q->run()) return false;
    }
    // The AUTOINCREMENT id of the row inserted above; it must be read before the recipient inserts
    // below run on this connection.
    const std::int64_t id = c.db.last_insert_rowid();
    // Recipients are numbered 0, 1, 2… in the order of m.recipients; read_recipients reads them
    // back ORDER BY position.
    std::int64_t position = 0;
    for (const StoredRecipient& r : m.recipients)
        if (!insert_recipient(c, id, position++, {kMapiTo, std::u16string(u"SMS"), r.name, r.address})) return false;
    // The request is kept as a props row, written only when the optional is set, so an unset
    // request reads back as unset rather than as false.
    if (m.delivery_report_requested) {
        Query q(c, "INSERT INTO props (message, tag, number) VALUES (?1, ?2, ?3)");
        q->bind(1, id).bind(2, static_cast<std::int64_t>(kPrProofOfDeliveryRequested))
            .bind(3, *m.delivery_report_requested ? 1 : 0);
        if (!q->run()) return false;
    }
    // entry_id is filled only once every row has been written; insert_committed clears it again if
    // the transaction is not committed.
    m.entry_id = make_entry_id(c.uid, EntryMessage, id);
    return true;
}

// Every column of a message as the phone's own programs see it: the store's column
// list, then what only they need.
const std::string& select_messages_sql() {
    // Built once. Column 0 is the row id, 1 the folder kind and 2 to 9 the eight kColumnList
    // columns, followed by submitted and the delivery report request. That last column is a
    // subquery that gives NULL when no props row exists. Only folders of kinds 0 to 3 in SMS
    // stores are listed, and a caller appends its own " AND …" condition.
    static const std::string sql = std::string("SELECT m.id, f.kind, ") + kColumnList +
                                   ", m.submitted, (SELECT number FROM props p WHERE p.message = m.id AND p.tag = " +
                                   std::to_string(kPrProofOfDeliveryRequested) +
                                   ") FROM messages m JOIN folders f ON f.id = m.folder JOIN stores s ON s.id = f.store"
                                   " WHERE s.is_sms = 1 AND f.kind BETWEEN 0 AND 3";
    return sql;
}

// An absent column value gives no text.
std::optional<std::u16string> text_of(const std::optional<PropValue>& value) {
    if (!value) return std::nullopt;
    return value->text;
}

// An absent column value gives no number.
std::optional<std::int64_t> number_of(const std::optional<PropValue>& value) {
    if (!value) return std::nullopt;
    return value->number;
}

// Reads one row laid out by select_messages_sql. Each column value is found by its position in
// kColumns through column_of, so kColumnList and kColumns must list the columns in the same order.
StoredMessage read_row(Connection& c, Statement& st) {
    StoredMessage m;
    m.entry_id = make_entry_id(c.uid, EntryMessage, st.column_int(0));
    // The kind is cast straight to SmsFolder; the WHERE clause keeps it within 0 to 3.
    m.folder = static_cast<SmsFolder>(st.column_int(1));
    const ColumnValues v = column_values(st, 2);
    m.subject = text_of(v[static_cast<std::size_t>(column_of(kPrSubject))]);
    m.message_class = text_of(v[static_cast<std::size_t>(column_of(kPrMessageClass))]);
    m.sender_name = text_of(v[static_cast<std::size_t>(column_of(kPrSenderName))]);
    m.sender_address = text_of(v[static_cast<std::size_t>(column_of(kPrSenderEmailAddress))]);
    if (auto flags = number_of(v[static_cast<std::size_t>(column_of(kPrMessageFlags))]))
        m.flags = static_cast<std::uint32_t>(*flags);
    if (auto status = number_of(v[static_cast<std::size_t>(column_of(kPrMessageStatus))]))
        m.status = static_cast<std::uint32_t>(*status);
    m.delivery_time = number_of(v[static_cast<std::size_t>(column_of(kPrMessageDeliveryTime))]);
    m.modification_time = number_of(v[static_cast<std::size_t>(column_of(kPrLastModificationTime))]);
    // The first column after the property columns: 2 + 8 = 10 holds submitted and 11 the delivery
    // report request.
    constexpr int after = 2 + static_cast<int>(kColumns.size());
    m.submitted = st.column_int(after) != 0;
    // A NULL subquery result leaves delivery_report_requested unset.
    if (!st.column_is_null(after + 1)) m.delivery_report_requested = st.column_int(after + 1) != 0;
    return m;
}

// Returns false when a step ends in anything but a row or SQLITE_DONE, so recipients that were
// only partly read never count as complete.
bool read_recipients(Connection& c, std::int64_t id, StoredMessage& m) {
    Query q(c, "SELECT name, address FROM recipients WHERE message = ?1 ORDER BY position");
    if (!q.ok()) return false;
    q->bind(1, id);
    int rc;
    while ((rc = q->step()) == SQLITE_ROW)
        m.recipients.push_back({text_column(*q, 0).value_or(u""), text_column(*q, 1).value_or(u"")});
    return rc == SQLITE_DONE;
}

// False (and the reason kept for the caller) when the store could not be read to the
// end: a damaged page must never look like the end of the messages.
bool select_messages(Connection& c, const std::string& where, std::int64_t value, std::vector<StoredMessage>& out) {
    out.clear();
    // Row ids are kept beside the records, so recipients can be read without parsing the entry ids
    // back.
    std::vector<std::int64_t> ids;
    // Each failure path records the connection's last error as the problem and empties out, so a
    // partial list never reaches a caller.
    auto failed = [&c, &out] {
        set_problem(c.path + ": " + c.db.last_error());
        out.clear();
        return false;
    };
    {
        // The statement is reset at the end of this block, before the recipient queries reuse the
        // connection; where is either empty or a single condition on ?1.
        Query q(c, select_messages_sql() + where + " ORDER BY m.id");
        if (!q.ok()) return failed();
        // Only a non-empty condition has a ?1 to bind; value is ignored otherwise.
        if (!where.empty()) q->bind(1, value);
        int rc;
        while ((rc = q->step()) == SQLITE_ROW) {
            ids.push_back(q->column_int(0));
            out.push_back(read_row(c, *q));
        }
        // A step that ends in anything but SQLITE_DONE fails the whole read instead of returning
        // the rows read so far.
        if (rc != SQLITE_DONE) return failed();
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!read_recipients(c, ids[i], out[i])) return failed();
    return true;
}

// On failure out is already cleared, so the caller gets an empty list and last_problem() holds the
// reason.
std::vector<StoredMessage> select_messages(Connection& c, const std::string& where, std::int64_t value) {
    std::vector<StoredMessage> out;
    select_messages(c, where, value, out);
    return out;
}

// Widens each byte to one char16_t, which is right only for ASCII text; the strftime output below
// contains only digits, '-', ' ' and ':'.
std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// "YYYY-MM-DD HH:MM" of a UTC FILETIME in the phone's local time.
std::string local_minute_text(std::int64_t utc) {
    // FILETIME counts 100-ns ticks from 1601. Subtracting the ticks up to 1970 and dividing by
    // 10,000,000 gives Unix seconds, so that exact tick count gives 0.
    const std::time_t seconds = static_cast<std::time_t>((utc - 116444736000000000LL) / 10'000'000LL);
    std::tm local{};
    // If localtime_r fails the text is empty, and a report subject then ends in "delivered on ".
    if (!localtime_r(&seconds, &local)) return {};
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return buffer;
}

}  // namespace

namespace {

// Keeps the reason of a failed write: the store's own error, or what the registry
// (the unread count, written in the same transaction) said.
void note_write_failure(Connection& c) {
    // When SQLite's last code is OK, ROW or DONE, the failure came from elsewhere, such as the
    // registry write. A problem already recorded is then kept, and only an empty one is replaced
    // by the generic text.
    const int code = sqlite3_errcode(c.db.handle());
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        set_problem(c.path + ": " + c.db.last_error());
    else if (last_problem().empty())
        set_problem(c.path + ": the write failed");
}

// One write: the messages with the unread count, committed together.
bool insert_committed(Connection& c, StoredMessage* first, StoredMessage* end) {
    // The inserts, the unread count and the commit share one transaction; each step runs only
    // while ok holds, so the chain stops at the first failure.
    Transaction tx(c.db);
    bool ok = tx.ok();
    for (StoredMessage* m = first; ok && m != end; ++m) ok = insert_message(c, *m);
    // The registry count is written before the commit, so a failed commit can leave the registry
    // ahead of the store; add_messages writes it again afterwards.
    ok = ok && sync_unread_count(c) && tx.commit();
    if (ok) return true;
    note_write_failure(c);
    // insert_message had already set entry_id for rows that were never committed; clearing it
    // keeps callers from naming a message that does not exist.
    for (StoredMessage* m = first; m != end; ++m) m->entry_id.clear();  // rolled back: never stored
    return false;
}

}  // namespace

// together puts every message in one transaction, so a failure stores none. Otherwise each message
// gets its own transaction and the loop stops at the first failure. The earlier messages then stay
// stored with their entry ids, and the later ones are left untouched without ids.
bool add_messages(std::vector<StoredMessage>& messages, bool together) {
    Access c;
    if (!c) return false;
    bool ok = true;
    if (together) {
        ok = insert_committed(*c, messages.data(), messages.data() + messages.size());
    } else {
        for (StoredMessage& m : messages)
            if (!(ok = insert_committed(*c, &m, &m + 1))) break;
    }
    // The unread count went to the registry inside the transaction that failed.
    if (!ok) sync_unread_count(*c);
    return ok;
}

bool read_messages(std::optional<SmsFolder> folder, std::vector<StoredMessage>& out) {
    out.clear();
    Access c;
    if (!c) return false;
    // With no folder all four SMS folders are read; otherwise the kind is bound to ?1 of the
    // appended condition.
    if (!folder) return select_messages(*c, "", 0, out);
    return select_messages(*c, " AND f.kind = ?1", static_cast<int>(*folder), out);
}

std::vector<StoredMessage> list_messages(std::optional<SmsFolder> folder) {
    std::vector<StoredMessage> out;
    read_messages(folder, out);
    return out;
}

// An id that is malformed, of another kind or of another store's uid gives nothing without any
// query being run.
std::optional<StoredMessage> find_message(std::string_view entry_id) {
    Access c;
    std::int64_t id = 0;
    if (!c || !parse_entry_id(entry_id, c->uid, EntryMessage, id)) return std::nullopt;
    auto found = select_messages(*c, " AND m.id = ?1", id);
    // No row: the message is gone, its folder kind is outside 0 to 3, or the read failed.
    if (found.empty()) return std::nullopt;
    return found.front();
}

bool delete_message(std::string_view entry_id) {
    Access c;
    std::int64_t id = 0;
    if (!c || !parse_entry_id(entry_id, c->uid, EntryMessage, id)) return false;
    Transaction tx(c->db);
    if (!tx.ok()) return false;
    Query q(*c, "DELETE FROM messages WHERE id = ?1");
    q->bind(1, id);
    // changes() must be exactly 1, so an id with no row fails without committing. The
    // message_leaves trigger removes the message's recipients and props and lowers its folder's
    // counts.
    if (!q->run() || c->db.changes() != 1) return false;
    return sync_unread_count(*c) && tx.commit();
}

bool mark_message_read(std::string_view entry_id) {
    Access c;
    std::int64_t id = 0;
    if (!c || !parse_entry_id(entry_id, c->uid, EntryMessage, id)) return false;
    Transaction tx(c->db);
    if (!tx.ok()) return false;
    // Sets bit 0 (read) and keeps the other bits, counting a NULL flags as 0. The message_flags
    // trigger adjusts the folder's unread count, which sync_unread_count then copies to the
    // registry.
    Query q(*c, "UPDATE messages SET flags = IFNULL(flags, 0) | 1 WHERE id = ?1");
    q->bind(1, id);
    if (!q->run() || c->db.changes() != 1) return false;
    return sync_unread_count(*c) && tx.commit();
}

// Everything happens in one transaction, and any failing step returns -1 before the commit.
int transmit_outbox(std::int64_t now_utc) {
    Access c;
    if (!c) return -1;
    Transaction tx(c->db);
    if (!tx.ok()) return -1;
    // Kind 3 is the Outbox; only rows with submitted = 1 are sent, and any others stay where they
    // are.
    std::vector<StoredMessage> queued = select_messages(*c, " AND f.kind = 3 AND m.submitted = ?1", 1);
    // Built once, so every report of this run carries the same time text.
    const std::u16string when = ascii(local_minute_text(now_utc));
    for (const StoredMessage& m : queued) {
        // A move is a new row in Sent items followed by a delete of the old row, so the sent copy
        // gets a new row id and entry id.
        StoredMessage sent = m;
        sent.folder = SmsFolder::SentItems;
        // Clears the unsent bit and sets read and from-me; a message with no flags ends with just
        // those two bits.
        sent.flags = (m.flags.value_or(0) & ~kMsgFlagUnsent) | kMsgFlagRead | kMsgFlagFromMe;
        sent.delivery_time = now_utc;
        sent.modification_time = now_utc;
        sent.submitted = false;
        // Writes the columns, the recipients and any delivery report request, and fills
        // sent.entry_id.
        if (!insert_message(*c, sent)) return -1;
        std::int64_t old_id = 0, new_id = 0;
        // Both entry ids were built by make_entry_id with this store's uid, so parsing gives back
        // their row ids.
        parse_entry_id(m.entry_id, c->uid, EntryMessage, old_id);
        parse_entry_id(sent.entry_id, c->uid, EntryMessage, new_id);
        {
            // Properties the table above does not carry (named ones) move along.
            Query copy(*c,
                       "INSERT OR IGNORE INTO props (message, tag, number, bytes)"
                       " SELECT ?1, tag, number, bytes FROM props WHERE message = ?2");
            // OR IGNORE skips tags the new row already has, such as the delivery report request
            // insert_message just wrote, and copies the rest.
            copy->bind(1, new_id).bind(2, old_id);
            if (!copy->run()) return -1;
        }
        {
            // Deleting the old row fires message_leaves, which drops its recipients and props;
            // this has to come after the copy above.
            Query drop(*c, "DELETE FROM messages WHERE id = ?1");
            drop->bind(1, old_id);
            if (!drop->run()) return -1;
        }
        // Reports are made only when the request was set and true.
        if (!m.delivery_report_requested.value_or(false)) continue;
        // One Inbox report per recipient, with the recipient's address as sender. Its flags 0 mean
        // unread, so each report raises the Inbox unread count.
        for (const StoredRecipient& r : m.recipients) {
            StoredMessage report;
            report.folder = SmsFolder::Inbox;
            report.flags = 0;
            report.message_class = kClassDeliveryReport;
            report.sender_name = u"";
            report.sender_address = r.address;
            report.subject = u"Your message to " + r.address + u" was delivered on " + when;
            report.delivery_time = now_utc;
            report.modification_time = now_utc;
            report.status = kMsgStatusRecTypeSms;
            if (!insert_message(*c, report)) return -1;
        }
    }
    // The registry count is synced after the reports are added, so it includes them; an empty
    // Outbox returns 0.
    if (!sync_unread_count(*c) || !tx.commit()) return -1;
    return static_cast<int>(queued.size());
}

bool rename_message_store(std::u16string_view display_name, std::u16string_view new_name) {
    Access c;
    if (!c) return false;
    // Names are compared as the same UTF-16LE blobs they are stored as, so the match is exact and
    // case-sensitive.
    const std::string old_bytes = text_bytes(display_name), new_bytes = text_bytes(new_name);
    Query q(*c, "UPDATE stores SET display_name = ?1 WHERE display_name = ?2");
    q->bind_blob(1, new_bytes.data(), new_bytes.size()).bind_blob(2, old_bytes.data(), old_bytes.size());
    // Every store with that name is renamed; false when none matched or the update failed.
    return q->run() && c->db.changes() > 0;
}

std::uint32_t unread_inbox_count() {
    Access c;
    if (!c) return 0;
    Query q(*c,
            "SELECT f.unread FROM folders f JOIN stores s ON f.store = s.id WHERE s.is_sms = 1 AND f.kind = 0"
            " ORDER BY s.id LIMIT 1");
    // No SMS Inbox or a failed step both give 0.
    if (q->step() != SQLITE_ROW) return 0;
    return static_cast<std::uint32_t>(q->column_int(0));
}

// Two lower-case digits per byte, high nibble first: byte 0x3A becomes "3a".
std::string entry_id_hex(std::string_view entry_id) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(entry_id.size() * 2);
    for (unsigned char byte : entry_id) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

std::optional<std::string> entry_id_from_hex(std::string_view hex) {
    // Empty or odd-length text is refused.
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    auto digit = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        // Upper-case digits are accepted too, so "3A" decodes to the same byte that entry_id_hex
        // writes as "3a".
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // hi 3 and lo 10 give byte 58.
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

}  // namespace device
