// Inside the device's message store: the one database connection of this process,
// the schema, entry ids and the unread-count bookkeeping. Used by message_store.cpp
// and message_admin.cpp only.
#pragma once

#include "device/change_stamp.h"
#include "device/message_store.h"
#include "device/sqlite.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace device::message_db {

// Folder kinds as the database keeps them. 0 to 3 are also the program's folder
// numbers.
enum Kind : int { KindInbox = 0, KindSent = 1, KindDrafts = 2, KindOutbox = 3, KindRoot = 4, KindDeleted = 5 };

// Messages read ahead of their opening (message_read_ahead.*).
struct ReadAhead;

struct Connection {
    std::string path;
    Database db;
    std::uint32_t uid = 0;  // random per database: ids of another device never resolve here
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements;
    // Moved by every commit of every process of the device ("messages.stamp"): what was
    // read while it stood still is still what the store holds. Not mapped (nothing
    // kept between calls) when the database is not in WAL mode.
    ChangeStamp stamp;
    std::shared_ptr<ReadAhead> read_ahead;
    // A caller's batch is open (StoreBatch): the unread count is brought up to date once,
    // when it commits, not at each of its writes.
    bool batch_open = false;
};

// A prepared statement of the connection, reset when the query is done so that no
// read transaction stays open between calls. A statement that fails to prepare is
// still a statement: its steps fail (ok() tells beforehand).
class Query {
public:
    Query(Connection& c, std::string_view sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Statement* operator->() { return st_; }
    Statement& operator*() { return *st_; }
    bool ok() const { return st_->ok(); }

private:
    Statement* st_;
};

// Locks the process's connection to the current device root's store, opening and
// creating it on demand. False (converted) when the database cannot be opened.
class Access {
public:
    Access();
    explicit operator bool() const { return c_ != nullptr; }
    Connection& operator*() { return *c_; }
    Connection* operator->() { return c_; }

private:
    std::unique_lock<std::recursive_mutex> guard_;
    Connection* c_ = nullptr;
};

enum EntryKind : std::uint8_t { EntryStore = 'S', EntryFolder = 'F', EntryMessage = 'M' };

std::string make_entry_id(std::uint32_t uid, EntryKind kind, std::int64_t rowid);
bool parse_entry_id(std::string_view id, std::uint32_t uid, EntryKind kind, std::int64_t& rowid);

// An SQLite result as an HResult.
HResult result_of(int sqlite_code);

// Texts are kept as UTF-16 bytes so that every code unit, lone surrogates too,
// comes back as it went in.
std::string text_bytes(std::u16string_view text);
std::u16string bytes_text(std::string_view bytes);

// Within a write transaction: brings "Count" of the unread-SMS registry key to the
// number of unread messages in the SMS store's Inbox.
bool sync_unread_count(Connection& c);

// The fault check of one call: counts it and answers a fault's result, or 0.
HResult fault(MapiCall call, std::uint32_t tag = 0);
HResult fault_for_tags(MapiCall call, const std::vector<std::uint32_t>& tags);
// A test has faults or tracing on: calls beside the messaging calls step aside so that
// what the test set meets the calls it names.
bool calls_watched();

// Folder row id of a kind in the SMS store (the store flagged as the phone's SMS
// store), or 0.
std::int64_t sms_folder(Connection& c, int kind);

inline constexpr char16_t kUnreadKey[] = u"System\\State\\Messages\\SMS\\Unread";

}  // namespace device::message_db
