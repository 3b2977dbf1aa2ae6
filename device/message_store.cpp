/*
 * Implements the messaging objects over the device database: a session lists and opens stores, a
 * store opens folders and messages by entry id, a folder lists its contents and creates or deletes
 * messages, and a message reads and writes its properties and recipients. Most calls first ask
 * fault whether a test wants them to fail, then take Access, which holds the connection lock for
 * the call, and run their queries on that connection. set_props, delete_messages and a committing
 * StoreBatch bring the unread count up to date inside their own transaction before committing.
 * Messages are opened through the read-ahead cache when the database has a change stamp, and
 * StoreBatch groups a caller's many writes into one transaction.
 */
#include "device/message_store.h"

#include "device/message_bulk_read.h"
#include "device/message_columns.h"
#include "device/message_db.h"
#include "device/message_read_ahead.h"
#include "device/problem.h"

#include <algorithm>
#include <array>
#include <optional>

namespace device {
namespace {

using namespace message_db;

// A table whose rows were read when it was made (stores, recipients).
class RowsTable final : public Table {
public:
    explicit RowsTable(RowSet rows) : rows_(std::move(rows)) {}

    HResult get_row_count(std::uint32_t, std::uint32_t& count) override {
        if (HResult r = fault(MapiCall::GetRowCount)) return r;
        count = static_cast<std::uint32_t>(rows_.size());
        return kOk;
    }
    // Only seeks from the beginning are accepted; the count is clamped to the table, so seeking 10
    // in a 3-row table puts the cursor at 3 and reports 3 rows sought, and a negative count goes
    // to 0.
    HResult seek_row(std::int32_t bookmark, std::int32_t rows, std::int32_t* rows_sought) override {
        if (HResult r = fault(MapiCall::SeekRow)) return r;
        if (bookmark != kBookmarkBeginning) return kErrorInvalidParameter;
        const std::int64_t target = std::clamp<std::int64_t>(rows, 0, static_cast<std::int64_t>(rows_.size()));
        cursor_ = static_cast<std::size_t>(target);
        if (rows_sought) *rows_sought = static_cast<std::int32_t>(target);
        return kOk;
    }
    HResult query_rows(std::int32_t count, std::uint32_t, RowSet& rows) override {
        if (HResult r = fault(MapiCall::QueryRows)) return r;
        // Emptied before the count is checked, so a refused call also answers no rows.
        rows.clear();
        if (count <= 0) return kErrorInvalidParameter;
        // At most count rows from the cursor; once the cursor is at the end each call answers an
        // empty set with kOk.
        const std::size_t end = std::min(rows_.size(), cursor_ + static_cast<std::size_t>(count));
        rows.assign(rows_.begin() + static_cast<long>(cursor_), rows_.begin() + static_cast<long>(end));
        cursor_ = end;
        return kOk;
    }

private:
    RowSet rows_;
    std::size_t cursor_ = 0;
};

// The ids of a folder's messages in order of arrival, as of one change stamp.
struct FolderListing {
    std::int64_t stamp = -1;
    std::vector<std::int64_t> ids;
};

// Where a folder keeps the listing its tables share.
struct ListingSlot {
    // Null until a table of the folder takes its first listing, then replaced by each newer
    // listing a table reads.
    std::shared_ptr<const FolderListing> listing;
};

// The contents table of a folder. The listing is taken at the first seek or query
// and kept for the table's life; the folder shares it with its later tables while
// the folder's change stamp says nothing entered or left.
class ContentsTable final : public Table {
public:
    ContentsTable(std::int64_t folder, std::shared_ptr<ListingSlot> shared) : folder_(folder), shared_(std::move(shared)) {}

    // Counts from the folder row's row_count, not from the listing, so the answer can differ from
    // what a table that already holds an older listing will return.
    HResult get_row_count(std::uint32_t, std::uint32_t& count) override {
        if (HResult r = fault(MapiCall::GetRowCount)) return r;
        Access c;
        if (!c) return kErrorCallFailed;
        Query q(*c, "SELECT row_count FROM folders WHERE id = ?1");
        if (!q.ok()) return kErrorCallFailed;
        q->bind(1, folder_);
        const int rc = q->step();
        // No row means the folder was deleted after it was opened.
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? kErrorObjectDeleted : result_of(rc);
        // A negative stored count is answered as 0.
        count = static_cast<std::uint32_t>(std::max<std::int64_t>(0, q->column_int(0)));
        return kOk;
    }
    HResult seek_row(std::int32_t bookmark, std::int32_t rows, std::int32_t* rows_sought) override {
        if (HResult r = fault(MapiCall::SeekRow)) return r;
        if (bookmark != kBookmarkBeginning) return kErrorInvalidParameter;
        // The first seek or query takes the listing, so every later call pages through that same
        // set of ids.
        if (HResult r = take_listing()) return r;
        const std::int64_t target = std::clamp<std::int64_t>(rows, 0, static_cast<std::int64_t>(listing_->ids.size()));
        cursor_ = static_cast<std::size_t>(target);
        if (rows_sought) *rows_sought = static_cast<std::int32_t>(target);
        return kOk;
    }
    HResult query_rows(std::int32_t count, std::uint32_t, RowSet& rows) override {
        if (HResult r = fault(MapiCall::QueryRows)) return r;
        if (count <= 0) {
            rows.clear();
            return kErrorInvalidParameter;
        }
        if (HResult r = take_listing()) {
            rows.clear();
            return r;
        }
        // With 10 ids, cursor 8 and count 5, end is 10: two rows are filled and the cursor reaches
        // the end.
        const std::size_t end = std::min(listing_->ids.size(), cursor_ + static_cast<std::size_t>(count));
        // A caller that lists a folder batch after batch into the same rows gets them
        // refilled in place: no allocation per row after the first batch.
        rows.resize(end - cursor_);
        for (std::size_t i = cursor_; i < end; ++i) {
            PropRow& row = rows[i - cursor_];
            // Each row holds only the entry id; number and text are cleared so values left in a
            // reused row from an earlier call do not remain.
            row.resize(1);
            PropValue& value = row.front();
            value.tag = kPrEntryId;
            value.number = 0;
            value.text.clear();
            // uid_ was set by take_listing, which each path reaching here has passed.
            value.bytes = make_entry_id(uid_, EntryMessage, listing_->ids[i]);
        }
        cursor_ = end;
        return kOk;
    }

private:
    HResult take_listing() {
        // Once taken, the listing stays for the table's life even if messages enter or leave the
        // folder.
        if (listing_) return kOk;
        Access c;
        if (!c) return kErrorCallFailed;
        uid_ = c->uid;
        // Stamp and ids in one read transaction, so they describe the same moment (a
        // caller's batch is one already).
        const bool own = !c->db.in_transaction();
        if (own && !c->db.exec_kept("BEGIN")) return kErrorBusy;
        HResult result = kOk;
        {
            Query stamp(*c, "SELECT stamp FROM folders WHERE id = ?1");
            stamp->bind(1, folder_);
            const int rc = stamp.ok() ? stamp->step() : SQLITE_ERROR;
            // No folder row: the folder was deleted, answered as kErrorObjectDeleted.
            if (rc != SQLITE_ROW) result = rc == SQLITE_DONE ? kErrorObjectDeleted : result_of(rc);
            const std::int64_t now = result == kOk ? stamp->column_int(0) : -1;
            // The folder's stamp still matches the shared listing, so its ids are reused without
            // reading them again.
            if (result == kOk && shared_->listing && shared_->listing->stamp == now) {
                listing_ = shared_->listing;
            } else if (result == kOk) {
                auto fresh = std::make_shared<FolderListing>();
                fresh->stamp = now;
                Query ids(*c, "SELECT id FROM messages WHERE folder = ?1 ORDER BY id");
                ids->bind(1, folder_);
                // SQLITE_ERROR stands when the statement did not prepare, so a failed prepare is
                // answered as an error rather than as an empty folder.
                int step = SQLITE_ERROR;
                while (ids.ok() && (step = ids->step()) == SQLITE_ROW) fresh->ids.push_back(ids->column_int(0));
                if (step != SQLITE_DONE) {
                    result = result_of(step);
                } else {
                    // Only a listing read to the end is kept and published to the folder's other
                    // tables.
                    listing_ = fresh;
                    shared_->listing = listing_;
                }
            }
        }
        // The own read transaction ends whether or not the reading succeeded.
        if (own) c->db.exec_kept("COMMIT");
        return result;
    }

    std::int64_t folder_;
    // Shared with the folder and its other tables: a table may outlive its folder.
    std::shared_ptr<ListingSlot> shared_;
    std::shared_ptr<const FolderListing> listing_;
    std::uint32_t uid_ = 0;
    std::size_t cursor_ = 0;
};

// Maps each name to a tag with that id and type 0, creating absent names when kMapiCreate is set.
// A name not found, or whose id is above 0xFFFE, gets an error-typed tag and turns the result into
// kWarnErrorsReturned; tags stay in the order of names.
HResult ids_from_names(const std::vector<NamedProperty>& names, std::uint32_t flags, std::vector<std::uint32_t>& tags) {
    if (HResult r = fault(MapiCall::GetIdsFromNames)) return r;
    Access c;
    if (!c) return kErrorCallFailed;
    tags.clear();
    bool all = true;
    // The write transaction is opened at the first name that must be created, so a call that only
    // looks names up writes nothing.
    std::optional<Transaction> tx;
    for (const NamedProperty& name : names) {
        // Guid and name are compared as blobs, the name in its UTF-16 bytes, so names differing
        // only in case are different names.
        const std::string guid(name.guid.begin(), name.guid.end()), text = text_bytes(name.name);
        std::int64_t id = 0;
        {
            Query find(*c, "SELECT id FROM named_props WHERE guid = ?1 AND name = ?2");
            find->bind_blob(1, guid.data(), guid.size()).bind_blob(2, text.data(), text.size());
            if (find->step() == SQLITE_ROW) id = find->column_int(0);
        }
        if (id == 0 && (flags & kMapiCreate)) {
            if (!tx) {
                tx.emplace(c->db);
                if (!tx->ok()) return kErrorBusy;
            }
            // Named properties take ids from 0x8000 up.
            Query add(*c,
                      "INSERT INTO named_props (id, guid, name) VALUES"
                      " ((SELECT MAX(32767, IFNULL(MAX(id), 0)) + 1 FROM named_props), ?1, ?2)");
            // With no named property yet the new id is MAX(32767, 0) + 1 = 32768; with 32770 as
            // the highest it is 32771.
            add->bind_blob(1, guid.data(), guid.size()).bind_blob(2, text.data(), text.size());
            if (!add->run()) return kErrorCallFailed;
            id = c->db.last_insert_rowid();
        }
        // Ids above 0xFFFE do not fit a tag's 16-bit id, so they are reported as errors, as are
        // names not found and not created.
        if (id == 0 || id > 0xFFFE) {
            all = false;
            tags.push_back(prop_tag(kTypeError, 0));
        } else {
            tags.push_back(prop_tag(0, static_cast<std::uint16_t>(id)));
        }
    }
    // Created names are committed together at the end; a failed commit loses all of them and the
    // call answers kErrorBusy.
    if (tx && !tx->commit()) return kErrorBusy;
    return all ? kOk : kWarnErrorsReturned;
}

}  // namespace

namespace {

// A message opened from the store. Its column values are held in a read-only row shared with the
// read-ahead cache, replaced by a private copy once set_props writes; properties without a column
// are read from the props table on each call.
class MessageImpl final : public Message {
public:
    MessageImpl(std::int64_t id, std::uint32_t uid) : id_(id), uid_(uid) {}
    MessageImpl(std::int64_t id, std::uint32_t uid, std::shared_ptr<const ColumnValues> columns)
        : id_(id), uid_(uid), columns_(std::move(columns)) {}

    // Reads the row; false when the message does not exist in the store.
    static HResult load(Connection& c, std::int64_t id, std::int64_t store, std::unique_ptr<MessageImpl>& out) {
        // Inside a caller's batch the stamp stands still while the batch writes: what
        // was read ahead could be stale, so messages are read one by one.
        const std::optional<std::uint64_t> now = c.stamp.read();
        // Without a stamp there is nothing to tell a stale read-ahead from a current one, so the
        // row is read alone.
        if (!now || c.db.in_transaction()) return load_one(c, id, store, out);
        // Made at the first open through the cache and kept on the connection, so it serves every
        // store and message opened in this process.
        if (!c.read_ahead) c.read_ahead = std::make_shared<message_db::ReadAhead>();
        message_db::ReadAhead& ahead = *c.read_ahead;
        const message_db::ReadAhead::Entry* entry = ahead.find(id, *now);
        if (!entry) {
            // A reader that went past the end of what was read ahead reads twice as far
            // the next time; any other reader one message at a time.
            const bool onwards = ahead.valid && ahead.stamp == *now && ahead.served_last && !ahead.entries.empty() &&
                                 id > ahead.entries.back().id;
            // With batch 4 whose last entry was opened, a larger id then missing gives 8, then 16,
            // up to 256; a miss anywhere else drops the batch back to 1.
            ahead.batch = onwards ? std::min(ahead.batch * 2, message_db::ReadAhead::kMaxBatch) : 1;
            // fill empties the cache first, so a failure leaves nothing stale to find.
            if (HResult r = ahead.fill(c, id, *now)) {
                set_problem(c.path + ": " + c.db.last_error());
                return r;
            }
            entry = ahead.find(id, *now);
            // Not found even after a fresh read: no message has this id.
            if (!entry) return kErrorNotFound;
        }
        // Remembered for the next miss: having opened the last entry is what marks a reader as
        // going onwards.
        ahead.served_last = entry == &ahead.entries.back();
        // A message of another store in the same database is answered as if it did not exist.
        if (entry->store != store) return kErrorNotFound;
        // The columns are shared with the cache entry, not copied.
        out = std::make_unique<MessageImpl>(id, c.uid, entry->columns);
        out->recipients_ = entry->recipients;
        // From now on get_recipient_table answers the rows read with the columns, even when there
        // were none.
        out->recipients_read_ahead_ = true;
        return kOk;
    }

    // Reads the row alone.
    static HResult load_one(Connection& c, std::int64_t id, std::int64_t store, std::unique_ptr<MessageImpl>& out) {
        // Column 0 is the folder, 1 the store, and the property columns start at 2.
        static const std::string kRow = std::string("SELECT m.folder, f.store, ") + kColumnList +
                                        " FROM messages m JOIN folders f ON f.id = m.folder WHERE m.id = ?1";
        Query q(c, kRow);
        if (!q.ok()) return kErrorCallFailed;
        q->bind(1, id);
        const int rc = q->step();
        // Only real failures are recorded as problems; a message that is simply absent is not.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) set_problem(c.path + ": " + c.db.last_error());
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? kErrorNotFound : result_of(rc);
        if (q->column_int(1) != store) return kErrorNotFound;
        out = std::make_unique<MessageImpl>(id, c.uid, std::make_shared<const ColumnValues>(column_values(*q, 2)));
        return kOk;
    }

    // Answers one value per tag, in tag order: the entry id is built from the row id, column tags
    // come from the held row, others are read from props. A tag with no value keeps missing(tag)
    // and makes the result kWarnErrorsReturned; a failing props read ends the call with its
    // result.
    HResult get_props(const std::vector<std::uint32_t>& tags, std::uint32_t, std::vector<PropValue>& values) override {
        if (HResult r = fault_for_tags(MapiCall::GetProps, tags)) return r;
        values.clear();
        values.reserve(tags.size());
        bool all = true;
        for (std::uint32_t tag : tags) {
            PropValue value = missing(tag);
            if (tag == kPrEntryId) {
                value = PropValue::of_bytes(tag, make_entry_id(uid_, EntryMessage, id_));
            } else if (int col = column_of(tag); col >= 0) {
                const std::optional<PropValue>& column = (*columns_)[static_cast<std::size_t>(col)];
                // The held value answers only when the tag is exactly the column's own tag; any
                // other tag mapped to the column stays missing.
                if (column && kColumns[static_cast<std::size_t>(col)].tag == tag) value = *column;
            } else if (HResult r = read_extra(tag, value); r != kOk) {
                return r;
            }
            all = all && !value.is_error();
            values.push_back(std::move(value));
        }
        return all ? kOk : kWarnErrorsReturned;
    }

    HResult set_props(const std::vector<PropValue>& values) override {
        std::vector<std::uint32_t> tags;
        for (const PropValue& v : values) tags.push_back(v.tag);
        if (HResult r = fault_for_tags(MapiCall::SetProps, tags)) return r;
        for (const PropValue& v : values) {
            const std::uint16_t type = prop_type(v.tag);
            // Every value is checked before any write, so one bad value rejects the whole call
            // with nothing written.
            if (v.tag == kPrEntryId || type == kTypeError || prop_id(v.tag) == 0) return kErrorInvalidParameter;
            if (int col = column_of(v.tag); col >= 0 && kColumns[static_cast<std::size_t>(col)].tag != v.tag)
                return kErrorInvalidParameter;
        }
        Access c;
        if (!c) return kErrorCallFailed;
        Transaction tx(c->db);
        if (!tx.ok()) return kErrorBusy;
        if (!exists(*c)) return kErrorObjectDeleted;
        // The values kept in columns go in one UPDATE of the row (the last value of a
        // column wins, as it would written one by one).
        std::array<const PropValue*, kColumns.size()> column_values{};
        for (const PropValue& v : values)
            if (int col = column_of(v.tag); col >= 0) column_values[static_cast<std::size_t>(col)] = &v;
        std::string sql;
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            if (!column_values[i]) continue;
            sql += sql.empty() ? "UPDATE messages SET " : ", ";
            // Parameters are numbered by column index plus 2, ?1 being the message id: values for
            // columns 0 and 3 give SET <name0> = ?2, <name3> = ?5.
            sql += std::string(kColumns[i].name) + " = ?" + std::to_string(i + 2);
        }
        if (!sql.empty()) {
            Query q(*c, sql + " WHERE id = ?1");
            if (!q.ok()) return kErrorCallFailed;
            q->bind(1, id_);
            // Kept in an array for the whole query, so each bound blob's bytes outlive its bind
            // call.
            std::string texts[kColumns.size()];
            for (std::size_t i = 0; i < kColumns.size(); ++i) {
                const PropValue* v = column_values[i];
                if (!v) continue;
                const int index = static_cast<int>(i) + 2;
                if (is_text_type(prop_type(v->tag))) {
                    texts[i] = text_bytes(v->text);
                    q->bind_blob(index, texts[i].data(), texts[i].size());
                } else {
                    q->bind(index, v->number);
                }
            }
            if (!q->run()) return kErrorBusy;
        }
        // Values without a column are written to props one row per tag, with number always stored
        // and bytes stored only for text and binary types.
        for (const PropValue& v : values) {
            if (column_of(v.tag) >= 0) continue;
            const std::uint16_t type = prop_type(v.tag);
            const std::string bytes = is_text_type(type) ? text_bytes(v.text) : v.bytes;
            Query q(*c, "INSERT OR REPLACE INTO props (message, tag, number, bytes) VALUES (?1, ?2, ?3, ?4)");
            q->bind(1, id_).bind(2, static_cast<std::int64_t>(v.tag)).bind(3, v.number);
            if (is_text_type(type) || is_bytes_type(type))
                q->bind_blob(4, bytes.data(), bytes.size());
            else
                q->bind_null(4);
            if (!q->run()) return kErrorBusy;
        }
        // The unread count is brought up to date in the same transaction as the written rows, so
        // both commit or neither does.
        if (!sync_unread_count(*c) || !tx.commit()) return kErrorBusy;
        // Written values replace the shared row: this message gets a row of its own.
        auto changed = std::make_shared<ColumnValues>(*columns_);
        for (const PropValue& v : values)
            if (int col = column_of(v.tag); col >= 0) (*changed)[static_cast<std::size_t>(col)] = v;
        columns_ = std::move(changed);
        return kOk;
    }

    HResult get_ids_from_names(const std::vector<NamedProperty>& names, std::uint32_t flags,
                               std::vector<std::uint32_t>& tags) override {
        return ids_from_names(names, flags, tags);
    }

    // Column tags come from the row this object holds, the others from props as stored now, listed
    // after the column tags in tag order.
    HResult get_prop_list(std::vector<std::uint32_t>& tags) override {
        tags.clear();
        for (std::size_t i = 0; i < kColumns.size(); ++i)
            if ((*columns_)[i]) tags.push_back(kColumns[i].tag);
        Access c;
        if (!c) return kErrorCallFailed;
        Query q(*c, "SELECT tag FROM props WHERE message = ?1 ORDER BY tag");
        q->bind(1, id_);
        while (q->step() == SQLITE_ROW) tags.push_back(static_cast<std::uint32_t>(q->column_int(0)));
        return kOk;
    }

    HResult get_recipient_table(std::uint32_t, std::unique_ptr<Table>& table) override {
        if (HResult r = fault(MapiCall::GetRecipientTable)) return r;
        Access c;
        if (!c) return kErrorCallFailed;
        // Read ahead with the message: the same moment of the store as its properties.
        if (recipients_read_ahead_) {
            // A null set means the message had no recipients when it was read ahead.
            table = std::make_unique<RowsTable>(recipients_ ? *recipients_ : RowSet{});
            return kOk;
        }
        RowSet rows;
        Query q(*c, "SELECT position, type, addrtype, name, address FROM recipients WHERE message = ?1 ORDER BY position");
        if (!q.ok()) return kErrorCallFailed;
        q->bind(1, id_);
        int rc;
        while ((rc = q->step()) == SQLITE_ROW) rows.push_back(recipient_row(*q, 0));
        if (rc != SQLITE_DONE) return result_of(rc);
        table = std::make_unique<RowsTable>(std::move(rows));
        return kOk;
    }

    HResult modify_recipients(std::uint32_t flags, const RowSet& recipients) override {
        if (HResult r = fault(MapiCall::ModifyRecipients)) return r;
        // Only adding is accepted; any call without kModRecipAdd is refused before anything is
        // touched.
        if (!(flags & kModRecipAdd)) return kErrorInvalidParameter;
        // Cleared before the write, so even a failed write makes the next recipient table read the
        // database.
        recipients_read_ahead_ = false;  // read them afresh from now on
        Access c;
        if (!c) return kErrorCallFailed;
        Transaction tx(c->db);
        if (!tx.ok()) return kErrorBusy;
        if (!exists(*c)) return kErrorObjectDeleted;
        std::int64_t position = 0;
        {
            // New recipients continue after the highest position; a message with none starts at 0,
            // and two added recipients then take 0 and 1.
            Query q(*c, "SELECT IFNULL(MAX(position) + 1, 0) FROM recipients WHERE message = ?1");
            q->bind(1, id_);
            if (q->step() != SQLITE_ROW) return kErrorCallFailed;
            position = q->column_int(0);
        }
        // Tags other than these four are ignored; an absent one leaves the RecipientColumns
        // default for that field.
        for (const PropRow& recipient : recipients) {
            RecipientColumns row;
            for (const PropValue& v : recipient) {
                if (v.tag == kPrRecipientType) row.type = v.number;
                if (v.tag == kPrAddrType) row.addrtype = v.text;
                if (v.tag == kPrDisplayName) row.name = v.text;
                if (v.tag == kPrEmailAddress) row.address = v.text;
            }
            if (!insert_recipient(*c, id_, position++, row)) return kErrorBusy;
        }
        return tx.commit() ? kOk : kErrorBusy;
    }

    // Marks the row as submitted in a single statement without a transaction of its own; one
    // changed row means the message still exists, none that it was deleted.
    HResult submit_message(std::uint32_t) override {
        if (HResult r = fault(MapiCall::SubmitMessage)) return r;
        Access c;
        if (!c) return kErrorCallFailed;
        Query q(*c, "UPDATE messages SET submitted = 1 WHERE id = ?1");
        q->bind(1, id_);
        if (!q->run()) return kErrorBusy;
        return c->db.changes() == 1 ? kOk : kErrorObjectDeleted;
    }

private:
    // A missing row makes the writers answer kErrorObjectDeleted before any write is made.
    bool exists(Connection& c) {
        Query q(c, "SELECT 1 FROM messages WHERE id = ?1");
        q->bind(1, id_);
        return q->step() == SQLITE_ROW;
    }

    // Leaves value as it was passed in when props has no row for the tag; text is decoded from its
    // UTF-16 bytes, binary values are taken as stored, and others are read from the number column.
    HResult read_extra(std::uint32_t tag, PropValue& value) {
        Access c;
        if (!c) return kErrorCallFailed;
        Query q(*c, "SELECT number, bytes FROM props WHERE message = ?1 AND tag = ?2");
        q->bind(1, id_).bind(2, static_cast<std::int64_t>(tag));
        const int rc = q->step();
        if (rc == SQLITE_ROW) {
            const std::uint16_t type = prop_type(tag);
            if (is_text_type(type))
                value = PropValue::of_text(tag, bytes_text(q->column_blob(1)));
            else if (is_bytes_type(type))
                value = PropValue::of_bytes(tag, q->column_blob(1));
            else
                value = PropValue::of_number(tag, q->column_int(0));
        } else if (rc != SQLITE_DONE) {
            return result_of(rc);
        }
        return kOk;
    }

    std::int64_t id_;
    std::uint32_t uid_;
    std::shared_ptr<const ColumnValues> columns_ = std::make_shared<const ColumnValues>();
    // The recipient rows read ahead with the columns, until this object changes them.
    std::shared_ptr<const RowSet> recipients_;
    bool recipients_read_ahead_ = false;
};

// A folder opened from a store. Its properties come from its folders row on each call, and the
// contents tables it makes share one listing slot so that unchanged folders are not listed twice.
class FolderImpl final : public Folder {
public:
    FolderImpl(std::int64_t id, std::uint32_t uid) : id_(id), uid_(uid) {}

    HResult get_props(const std::vector<std::uint32_t>& tags, std::uint32_t, std::vector<PropValue>& values) override {
        if (HResult r = fault_for_tags(MapiCall::GetProps, tags)) return r;
        Access c;
        if (!c) return kErrorCallFailed;
        // Count, unread count and stamp come from one row: one cheap query answers
        // "did anything change here".
        Query q(*c, "SELECT display_name, row_count, unread, stamp FROM folders WHERE id = ?1");
        if (!q.ok()) return kErrorCallFailed;
        q->bind(1, id_);
        const int rc = q->step();
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? kErrorObjectDeleted : result_of(rc);
        values.clear();
        bool all = true;
        for (std::uint32_t tag : tags) {
            PropValue value = missing(tag);
            // Tags other than these five stay missing and make the result kWarnErrorsReturned.
            switch (tag) {
                case kPrEntryId: value = PropValue::of_bytes(tag, make_entry_id(uid_, EntryFolder, id_)); break;
                case kPrDisplayName: value = PropValue::of_text(tag, bytes_text(q->column_blob(0))); break;
                case kPrContentCount: value = PropValue::of_number(tag, q->column_int(1)); break;
                case kPrContentUnread: value = PropValue::of_number(tag, q->column_int(2)); break;
                case kPrFolderChangeStamp: value = PropValue::of_number(tag, q->column_int(3)); break;
                default: break;
            }
            all = all && !value.is_error();
            values.push_back(std::move(value));
        }
        return all ? kOk : kWarnErrorsReturned;
    }

    // Folder properties cannot be written: after the fault check every call answers
    // kErrorNoAccess.
    HResult set_props(const std::vector<PropValue>&) override {
        if (HResult r = fault(MapiCall::SetProps)) return r;
        return kErrorNoAccess;
    }

    HResult get_ids_from_names(const std::vector<NamedProperty>& names, std::uint32_t flags,
                               std::vector<std::uint32_t>& tags) override {
        return ids_from_names(names, flags, tags);
    }

    HResult get_prop_list(std::vector<std::uint32_t>& tags) override {
        tags = {kPrEntryId, kPrDisplayName, kPrContentCount, kPrContentUnread, kPrFolderChangeStamp};
        return kOk;
    }

    HResult get_contents_table(std::uint32_t, std::unique_ptr<Table>& table) override {
        if (HResult r = fault(MapiCall::GetContentsTable)) return r;
        // Making the table touches no database; the listing is read at its first seek or query.
        table = std::make_unique<ContentsTable>(id_, listing_);  // shares the slot
        return kOk;
    }

    // Inserts an empty row in this folder and answers a message holding no column values; its
    // properties are written afterwards with set_props.
    HResult create_message(std::uint32_t, std::unique_ptr<Message>& message) override {
        if (HResult r = fault(MapiCall::CreateMessage)) return r;
        Access c;
        if (!c) return kErrorCallFailed;
        Transaction tx(c->db);
        if (!tx.ok()) return kErrorBusy;
        Query q(*c, "INSERT INTO messages (folder) VALUES (?1)");
        q->bind(1, id_);
        if (!q->run()) return kErrorBusy;
        const std::int64_t id = c->db.last_insert_rowid();
        if (!tx.commit()) return kErrorBusy;
        message = std::make_unique<MessageImpl>(id, uid_);
        return kOk;
    }

    // Ids that do not parse, are absent or lie in another folder make the result kErrorNotFound,
    // but all other ids are still deleted and committed together.
    HResult delete_messages(const std::vector<std::string>& entry_ids, std::uint32_t) override {
        if (HResult r = fault(MapiCall::DeleteMessages)) return r;
        Access c;
        if (!c) return kErrorCallFailed;
        Transaction tx(c->db);
        if (!tx.ok()) return kErrorBusy;
        bool all = true;
        for (const std::string& entry : entry_ids) {
            std::int64_t id = 0;
            if (!parse_entry_id(entry, c->uid, EntryMessage, id)) {
                all = false;
                continue;
            }
            Query q(*c, "DELETE FROM messages WHERE id = ?1 AND folder = ?2");
            q->bind(1, id).bind(2, id_);
            if (!q->run()) return kErrorBusy;
            // No changed row means the id was already gone or belongs to another folder.
            all = all && c->db.changes() == 1;
        }
        if (!sync_unread_count(*c) || !tx.commit()) return kErrorBusy;
        return all ? kOk : kErrorNotFound;
    }

private:
    std::int64_t id_;
    std::uint32_t uid_;
    std::shared_ptr<ListingSlot> listing_ = std::make_shared<ListingSlot>();
};

// A message store opened from the session; it builds entry ids for itself and its folders, and
// opens folders and messages only when they belong to this store.
class StoreImpl final : public MsgStore {
public:
    StoreImpl(std::int64_t id, std::uint32_t uid) : id_(id), uid_(uid) {}

    // Folder entry ids are looked up by kind among this store's folders; a kind with no folder,
    // like a display name with no row, stays missing.
    HResult get_props(const std::vector<std::uint32_t>& tags, std::uint32_t, std::vector<PropValue>& values) override {
        if (HResult r = fault_for_tags(MapiCall::GetProps, tags)) return r;
        Access c;
        if (!c) return kErrorCallFailed;
        values.clear();
        bool all = true;
        for (std::uint32_t tag : tags) {
            PropValue value = missing(tag);
            if (tag == kPrEntryId) {
                value = PropValue::of_bytes(tag, make_entry_id(uid_, EntryStore, id_));
            } else if (tag == kPrDisplayName) {
                Query q(*c, "SELECT display_name FROM stores WHERE id = ?1");
                q->bind(1, id_);
                if (q->step() == SQLITE_ROW) value = PropValue::of_text(tag, bytes_text(q->column_blob(0)));
            } else if (int kind = folder_kind(tag); kind >= 0) {
                Query q(*c, "SELECT id FROM folders WHERE store = ?1 AND kind = ?2");
                q->bind(1, id_).bind(2, kind);
                if (q->step() == SQLITE_ROW)
                    value = PropValue::of_bytes(tag, make_entry_id(uid_, EntryFolder, q->column_int(0)));
            }
            all = all && !value.is_error();
            values.push_back(std::move(value));
        }
        return all ? kOk : kWarnErrorsReturned;
    }

    HResult set_props(const std::vector<PropValue>&) override {
        if (HResult r = fault(MapiCall::SetProps)) return r;
        return kErrorNoAccess;
    }

    HResult get_ids_from_names(const std::vector<NamedProperty>& names, std::uint32_t flags,
                               std::vector<std::uint32_t>& tags) override {
        return ids_from_names(names, flags, tags);
    }

    HResult get_prop_list(std::vector<std::uint32_t>& tags) override {
        tags = {kPrEntryId,           kPrDisplayName,           kPrIpmSubtreeEntryId, kPrCeIpmInboxEntryId,
                kPrIpmSentMailEntryId, kPrCeIpmDraftsEntryId,   kPrIpmOutboxEntryId,  kPrIpmWastebasketEntryId};
        return kOk;
    }

    // Entry ids of another database or of another kind are refused as invalid; folders of other
    // stores are answered as not found.
    HResult open_entry(std::string_view entry_id, std::uint32_t, std::unique_ptr<Folder>& folder) override {
        if (HResult r = fault(MapiCall::OpenEntry)) return r;
        Access c;
        if (!c) return kErrorCallFailed;
        std::int64_t id = 0;
        if (!parse_entry_id(entry_id, c->uid, EntryFolder, id)) return kErrorInvalidEntryId;
        Query q(*c, "SELECT store FROM folders WHERE id = ?1");
        q->bind(1, id);
        const int rc = q->step();
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? kErrorNotFound : result_of(rc);
        if (q->column_int(0) != id_) return kErrorNotFound;
        folder = std::make_unique<FolderImpl>(id, uid_);
        return kOk;
    }

    // Opens through MessageImpl::load, which may serve the message from the read-ahead cache.
    HResult open_entry(std::string_view entry_id, std::uint32_t, std::unique_ptr<Message>& message) override {
        if (HResult r = fault(MapiCall::OpenEntry)) return r;
        Access c;
        if (!c) return kErrorCallFailed;
        std::int64_t id = 0;
        if (!parse_entry_id(entry_id, c->uid, EntryMessage, id)) return kErrorInvalidEntryId;
        std::unique_ptr<MessageImpl> opened;
        if (HResult r = MessageImpl::load(*c, id, id_, opened)) return r;
        message = std::move(opened);
        return kOk;
    }

    std::int64_t id() const { return id_; }

private:
    // Maps each special folder's tag to the kind its folders row holds; any other tag gives -1.
    static int folder_kind(std::uint32_t tag) {
        switch (tag) {
            case kPrIpmSubtreeEntryId: return KindRoot;
            case kPrCeIpmInboxEntryId: return KindInbox;
            case kPrIpmSentMailEntryId: return KindSent;
            case kPrCeIpmDraftsEntryId: return KindDrafts;
            case kPrIpmOutboxEntryId: return KindOutbox;
            case kPrIpmWastebasketEntryId: return KindDeleted;
            default: return -1;
        }
    }

    std::int64_t id_;
    std::uint32_t uid_;
};

}  // namespace

// Reads message records for many entry ids at once; records stay aligned with entry_ids by index,
// and ids that do not parse keep a default record.
HResult read_messages(MsgStore& store, const std::vector<std::string_view>& entry_ids,
                      std::vector<MessageRecord>& records) {
    records.assign(entry_ids.size(), MessageRecord{});
    if (calls_watched()) return kErrorCallFailed;
    // Only stores opened by this code carry the row id the bulk read needs.
    const auto* opened = dynamic_cast<const StoreImpl*>(&store);
    if (!opened) return kErrorInvalidParameter;
    Access c;
    if (!c) return kErrorCallFailed;
    // What open_entry would refuse (another device's id, a folder's) stays not found.
    std::vector<std::pair<std::int64_t, std::size_t>> wanted;
    wanted.reserve(entry_ids.size());
    for (std::size_t i = 0; i < entry_ids.size(); ++i)
        if (std::int64_t id = 0; parse_entry_id(entry_ids[i], c->uid, EntryMessage, id)) wanted.emplace_back(id, i);
    // Pairs sort by id and then by position, so read_message_records gets ids in ascending order:
    // ids 7 and 3 at positions 0 and 1 become (3,1), (7,0).
    if (!std::is_sorted(wanted.begin(), wanted.end())) std::sort(wanted.begin(), wanted.end());
    return read_message_records(*c, opened->id(), wanted, records);
}

namespace {

// A logged-on session; after logoff its store calls answer kErrorCallFailed, while stores opened
// earlier do not consult it and keep working.
class SessionImpl final : public Session {
public:
    HResult get_msg_stores_table(std::uint32_t, std::unique_ptr<Table>& table) override {
        if (HResult r = fault(MapiCall::GetMsgStoresTable)) return r;
        if (logged_off_) return kErrorCallFailed;
        Access c;
        if (!c) return kErrorCallFailed;
        RowSet rows;
        Query q(*c, "SELECT id, display_name FROM stores ORDER BY id");
        if (!q.ok()) return kErrorCallFailed;
        int rc;
        while ((rc = q->step()) == SQLITE_ROW) {
            rows.push_back({PropValue::of_bytes(kPrEntryId, make_entry_id(c->uid, EntryStore, q->column_int(0))),
                            PropValue::of_text(kPrDisplayName, bytes_text(q->column_blob(1)))});
        }
        if (rc != SQLITE_DONE) return result_of(rc);
        table = std::make_unique<RowsTable>(std::move(rows));
        return kOk;
    }

    HResult open_msg_store(std::string_view entry_id, std::uint32_t, std::unique_ptr<MsgStore>& store) override {
        if (HResult r = fault(MapiCall::OpenMsgStore)) return r;
        if (logged_off_) return kErrorCallFailed;
        Access c;
        if (!c) return kErrorCallFailed;
        std::int64_t id = 0;
        if (!parse_entry_id(entry_id, c->uid, EntryStore, id)) return kErrorInvalidEntryId;
        Query q(*c, "SELECT 1 FROM stores WHERE id = ?1");
        q->bind(1, id);
        // Any step result other than a row, a failure included, is answered as not found.
        if (q->step() != SQLITE_ROW) return kErrorNotFound;
        store = std::make_unique<StoreImpl>(id, c->uid);
        return kOk;
    }

    HResult logoff(std::uint32_t) override {
        logged_off_ = true;
        return kOk;
    }

private:
    bool logged_off_ = false;
};

}  // namespace

// Opening the connection here makes an unusable database show at initialization rather than at the
// first call.
HResult mapi_initialize() {
    if (HResult r = fault(MapiCall::Initialize)) return r;
    Access c;
    return c ? kOk : kErrorCallFailed;
}

void mapi_uninitialize() {}

// Logon opens no connection; the session's calls each take Access themselves.
HResult mapi_logon_ex(std::uint32_t, std::unique_ptr<Session>& session) {
    if (HResult r = fault(MapiCall::Logon)) return r;
    session = std::make_unique<SessionImpl>();
    return kOk;
}

// Holds the connection lock for the batch's life through Access and opens a write transaction at
// once; inside an existing transaction it stays inactive and the outer transaction governs.
StoreBatch::StoreBatch() : access_(std::make_unique<message_db::Access>()) {
    message_db::Access& c = *access_;
    if (!c || c->db.in_transaction()) return;
    // Dropped so no entries read before the batch are kept through it.
    c->read_ahead.reset();
    // IMMEDIATE takes the write lock at BEGIN, so a busy database fails here rather than at a
    // later write.
    active_ = c->db.exec_kept("BEGIN IMMEDIATE");
    if (!active_) set_problem(c->path + ": " + c->db.last_error());
    // Set only when this batch really began, so an inactive batch never changes how writes keep
    // the unread count.
    c->batch_open = active_;
}

// A batch not committed is rolled back when it is destroyed.
StoreBatch::~StoreBatch() {
    if (!active_) return;
    (*access_)->batch_open = false;
    (*access_)->db.exec_kept("ROLLBACK");
}

bool StoreBatch::commit() {
    if (!active_) return false;
    message_db::Access& c = *access_;
    // Cleared first: with a batch open the count is not brought up to date, and here it must be.
    c->batch_open = false;
    active_ = false;
    // The unread count follows the store in the same transaction, as for any write.
    if (!message_db::sync_unread_count(*c) || !c->db.exec_kept("COMMIT")) {
        // An earlier problem is kept rather than replaced by the database's last error.
        if (last_problem().empty()) set_problem(c->path + ": " + c->db.last_error());
        c->db.exec_kept("ROLLBACK");
        message_db::sync_unread_count(*c);
        return false;
    }
    return true;
}

}  // namespace device
