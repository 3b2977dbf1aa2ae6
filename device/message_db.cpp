/*
 * Opens and seeds the device's SQLite message store and shares one process-wide connection behind
 * a recursive lock. It also supplies helpers to the other store files: cached prepared queries,
 * entry ids, UTF-16 blob text, error mapping, the SMS folder lookup and the registry's unread
 * count. Access opens the store on first use, or whenever the root gives another path, creating
 * the schema and, in an empty store, two stores of six folders each and a random uid. In WAL mode
 * a commit hook bumps a shared change stamp. A fault table lets tests count calls, trace them and
 * make chosen calls fail.
 */
#include "device/message_db.h"

#include "device/device_root.h"
#include "device/problem.h"
#include "device/registry_db.h"

#include <atomic>
#include <filesystem>
#include <random>
#include <vector>

namespace device::message_db {
namespace {

// Row counts, unread counts and change stamps of the folders are kept by triggers, so
// they stay right whichever process writes. A message never changes folder: a move is
// a new message in the target folder (new entry id, arrival order kept) and a delete.
constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS stores (
  id INTEGER PRIMARY KEY, display_name BLOB NOT NULL, is_sms INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS folders (
  id INTEGER PRIMARY KEY, store INTEGER NOT NULL, kind INTEGER NOT NULL, display_name BLOB NOT NULL,
  row_count INTEGER NOT NULL DEFAULT 0, unread INTEGER NOT NULL DEFAULT 0, stamp INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT, folder INTEGER NOT NULL, flags INTEGER, subject BLOB,
  message_class BLOB, sender_name BLOB, sender_address BLOB, delivery_time INTEGER,
  modification_time INTEGER, status INTEGER, submitted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS messages_by_folder ON messages (folder, id);
CREATE TABLE IF NOT EXISTS recipients (
  message INTEGER NOT NULL, position INTEGER NOT NULL, type INTEGER, addrtype BLOB, name BLOB, address BLOB,
  PRIMARY KEY (message, position)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS props (
  message INTEGER NOT NULL, tag INTEGER NOT NULL, number INTEGER, bytes BLOB,
  PRIMARY KEY (message, tag)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS named_props (
  id INTEGER PRIMARY KEY, guid BLOB NOT NULL, name BLOB NOT NULL, UNIQUE (guid, name));
CREATE TRIGGER IF NOT EXISTS message_arrives AFTER INSERT ON messages BEGIN
  UPDATE folders SET row_count = row_count + 1, stamp = stamp + 1,
    unread = unread + (NEW.flags IS NOT NULL AND (NEW.flags & 1) = 0) WHERE id = NEW.folder;
END;
CREATE TRIGGER IF NOT EXISTS message_leaves AFTER DELETE ON messages BEGIN
  UPDATE folders SET row_count = row_count - 1, stamp = stamp + 1,
    unread = unread - (OLD.flags IS NOT NULL AND (OLD.flags & 1) = 0) WHERE id = OLD.folder;
  DELETE FROM recipients WHERE message = OLD.id;
  DELETE FROM props WHERE message = OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS message_flags AFTER UPDATE OF flags ON messages BEGIN
  UPDATE folders SET unread = unread + (NEW.flags IS NOT NULL AND (NEW.flags & 1) = 0)
    - (OLD.flags IS NOT NULL AND (OLD.flags & 1) = 0) WHERE id = NEW.folder;
END;
)sql";

// A store created on first open: its display name and whether it is the SMS store.
struct StoreSeed {
    const char16_t* name;
    bool is_sms;
};

// The phone has a store that is not for SMS before its SMS store, as real phones do
// (mail accounts, synchronised mail).
constexpr StoreSeed kStores[] = {{u"ActiveSync", false}, {u"SMS", true}};

struct FolderSeed {
    int kind;
    const char16_t* name;
};

// Each seeded store gets these six folders.
constexpr FolderSeed kFolders[] = {{KindRoot, u"Root"},          {KindInbox, u"Inbox"},
                                   {KindSent, u"Sent Items"},   {KindDrafts, u"Drafts"},
                                   {KindOutbox, u"Outbox"},     {KindDeleted, u"Deleted Items"}};

// Seeds only an empty stores table; a database that already has stores keeps them and its uid.
bool seed_stores(Connection& c) {
    Transaction tx(c.db);
    if (!tx.ok()) return false;
    {
        Statement count(c.db, "SELECT COUNT(*) FROM stores");
        if (count.step() != SQLITE_ROW) return false;
        // Stores already exist, so the transaction commits with nothing written.
        if (count.column_int(0) > 0) return tx.commit();
    }
    std::random_device random;
    // OR IGNORE keeps a uid that is already there; the value is the low 32 bits of one
    // random_device draw.
    Statement uid(c.db, "INSERT OR IGNORE INTO meta (key, value) VALUES ('uid', ?1)");
    uid.bind(1, static_cast<std::int64_t>(random() & 0xFFFFFFFFu));
    if (!uid.run()) return false;
    for (const StoreSeed& store : kStores) {
        const std::string store_name = text_bytes(store.name);
        Statement add(c.db, "INSERT INTO stores (display_name, is_sms) VALUES (?1, ?2)");
        add.bind_blob(1, store_name.data(), store_name.size()).bind(2, store.is_sms ? 1 : 0);
        if (!add.run()) return false;
        // The folders are tied to the row id of the store just inserted.
        const std::int64_t store_id = c.db.last_insert_rowid();
        for (const FolderSeed& folder : kFolders) {
            Statement f(c.db, "INSERT INTO folders (store, kind, display_name) VALUES (?1, ?2, ?3)");
            const std::string name = text_bytes(folder.name);
            f.bind(1, store_id).bind(2, folder.kind).bind_blob(3, name.data(), name.size());
            if (!f.run()) return false;
        }
    }
    return tx.commit();
}

// Every commit of this process moves the shared change counter, after the commit as
// readers require, and does what SQLite's own hook does: a checkpoint once the log
// holds 1000 pages.
int after_commit(void* stamp, sqlite3* db, const char* name, int pages) {
    static_cast<ChangeStamp*>(stamp)->bump();
    // pages is the log size after this commit; a passive checkpoint copies what it can without
    // waiting on readers or writers.
    if (pages >= 1000) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

bool in_wal_mode(Connection& c) {
    Statement mode(c.db, "PRAGMA journal_mode");
    // journal_mode reports the mode in lower case; any mode but "wal" leaves the stamp off.
    return mode.step() == SQLITE_ROW && mode.column_text(0) == "wal";
}

bool open_store(Connection& c, const std::string& path) {
    // Cached statements and the read-ahead belong to the old handle, so they are dropped before it
    // closes.
    c.statements.clear();
    c.read_ahead.reset();
    c.stamp.unmap();
    c.db.close();
    std::error_code ec;
    // A failure to create the directory is ignored here; open reports it instead.
    std::filesystem::create_directories(root(), ec);
    if (!c.db.open(path)) {
        set_problem(path + ": " + c.db.last_error());
        return false;
    }
    // The schema uses IF NOT EXISTS throughout, so it runs again without error on an existing
    // store.
    if (!c.db.exec(kSchema) || !seed_stores(c)) {
        set_problem(path + ": " + c.db.last_error());
        c.db.close();
        return false;
    }
    Statement uid(c.db, "SELECT value FROM meta WHERE key = 'uid'");
    if (uid.step() != SQLITE_ROW) {
        // A step that finds no row leaves last_error at "not an error", which names nothing, so
        // that case gets its own text.
        set_problem(path + ": " + (c.db.last_error() == "not an error" ? "no store identity" : c.db.last_error()));
        c.db.close();
        return false;
    }
    // The uid goes into every entry id of this store, and parse_entry_id rejects an id with any
    // other.
    c.uid = static_cast<std::uint32_t>(uid.column_int(0));
    c.path = path;
    // Only commits to the log reach the hook: without WAL nothing is kept.
    if (in_wal_mode(c) && c.stamp.map(root() + "/messages.stamp"))
        sqlite3_wal_hook(c.db.handle(), after_commit, &c.stamp);
    return true;
}

// Recursive, so a thread that holds Access can call another public function that takes Access
// again.
std::recursive_mutex& connection_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// One connection for the whole process, shared by every thread under connection_lock.
Connection& connection() {
    static Connection instance;
    return instance;
}

struct FaultTable {
    std::mutex lock;
    std::vector<MapiFault> faults;
    // Faults or tracing are on: calls look at the table. Off, a call only counts itself
    // (every message read makes several calls).
    std::atomic<bool> armed = false;
    bool tracing = false;
    std::vector<MapiTraceEntry> trace;
    // One counter per MapiCall, counted even while the table is not armed.
    std::atomic<std::uint64_t> counts[static_cast<int>(MapiCall::Count)] = {};
};

FaultTable& fault_table() {
    static FaultTable table;
    return table;
}

// Counts each call, and only while armed records it in the trace and returns the result of the
// first matching fault. A fault matches when it has the same call, times is not zero, its tag (if
// it names one) is among the call's tags, and its skip is used up. Skip 2 with times 1 lets two
// matching calls through, fails the third, and then never matches again. A negative times is never
// decremented, so it fails every match.
HResult match_fault(MapiCall call, const std::vector<std::uint32_t>* tags) {
    FaultTable& t = fault_table();
    t.counts[static_cast<int>(call)]++;
    if (!t.armed.load(std::memory_order_acquire)) return kOk;
    std::lock_guard guard(t.lock);
    if (t.tracing) t.trace.push_back({call, tags ? *tags : std::vector<std::uint32_t>{}});
    for (MapiFault& f : t.faults) {
        if (f.call != call || f.times == 0) continue;
        if (f.tag != 0) {
            bool named = false;
            if (tags)
                for (std::uint32_t tag : *tags) named = named || tag == f.tag;
            if (!named) continue;
        }
        if (f.skip > 0) {
            --f.skip;
            continue;
        }
        if (f.times > 0) --f.times;
        return f.result;
    }
    return kOk;
}

}  // namespace

namespace {
// Every query that failed to prepare points here: a caller that does not check ok()
// steps into an error, never into a null pointer.
Statement& unprepared() {
    // A default-constructed Statement shared by every Query whose SQL failed to prepare.
    static Statement statement;
    return statement;
}
}  // namespace

// Looks up the prepared statement by its SQL text and prepares it on a miss. A statement that
// fails to prepare is not cached, so the next Query tries again, and st_ stays on unprepared().
Query::Query(Connection& c, std::string_view sql) : st_(&unprepared()) {
    auto it = c.statements.find(sql);
    if (it == c.statements.end()) {
        auto made = std::make_unique<Statement>(c.db, sql);
        if (!made->ok()) return;
        it = c.statements.emplace(std::string(sql), std::move(made)).first;
    }
    st_ = it->second.get();
}

// Resets the statement, so its next use starts from the first row.
Query::~Query() { st_->reset(); }

Access::Access() : guard_(connection_lock()) {
    Connection& c = connection();
    // Every call of the store comes here: the path is built in a buffer that keeps its
    // room, so that a call allocates nothing.
    static thread_local std::string path;
    // root_into refills path in place; when the root gives another path, the store is reopened at
    // it.
    root_into(path);
    path.append("/messages.db");
    if (c.db.is_open() && c.path == path) {
        c_ = &c;
        return;
    }
    // A failed open leaves c_ null, which callers test with !c.
    if (open_store(c, path)) c_ = &c;
}

// 13 bytes: the uid big-endian in 4 bytes, one kind byte, then the row id big-endian in 8 bytes;
// row id 1 ends in seven zero bytes and 0x01.
std::string make_entry_id(std::uint32_t uid, EntryKind kind, std::int64_t rowid) {
    std::string id(13, '\0');
    for (int i = 0; i < 4; ++i) id[static_cast<std::size_t>(i)] = static_cast<char>(uid >> (24 - 8 * i));
    id[4] = static_cast<char>(kind);
    // Big-endian row ids: ids sort in order of arrival.
    for (int i = 0; i < 8; ++i) id[static_cast<std::size_t>(5 + i)] = static_cast<char>(static_cast<std::uint64_t>(rowid) >> (56 - 8 * i));
    return id;
}

bool parse_entry_id(std::string_view id, std::uint32_t uid, EntryKind kind, std::int64_t& rowid) {
    // Rejects a wrong length or kind, another store's uid, row id 0 and values above INT64_MAX.
    if (id.size() != 13 || static_cast<std::uint8_t>(id[4]) != kind) return false;
    std::uint32_t got_uid = 0;
    for (int i = 0; i < 4; ++i) got_uid = (got_uid << 8) | static_cast<std::uint8_t>(id[static_cast<std::size_t>(i)]);
    if (got_uid != uid) return false;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<std::uint8_t>(id[static_cast<std::size_t>(5 + i)]);
    if (value == 0 || value > static_cast<std::uint64_t>(INT64_MAX)) return false;
    rowid = static_cast<std::int64_t>(value);
    return true;
}

HResult result_of(int sqlite_code) {
    // Only the low byte counts, so an extended code maps like its primary code, such as a busy
    // variant to kErrorBusy.
    switch (sqlite_code & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW: return kOk;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return kErrorBusy;
        case SQLITE_NOMEM: return kErrorNotEnoughMemory;
        case SQLITE_READONLY:
        case SQLITE_PERM: return kErrorNoAccess;
        default: return kErrorCallFailed;
    }
}

std::string text_bytes(std::u16string_view text) {
    // Two bytes per UTF-16 unit, low byte first: u"A" becomes 0x41 0x00.
    std::string bytes(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

std::u16string bytes_text(std::string_view bytes) {
    // An odd trailing byte is dropped: 3 bytes give one unit.
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                        (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return text;
}

std::int64_t sms_folder(Connection& c, int kind) {
    // The SMS store with the lowest row id wins; 0 means no such folder, since 0 is never a row id
    // here.
    Query q(c,
            "SELECT f.id FROM folders f JOIN stores s ON f.store = s.id WHERE s.is_sms = 1 AND f.kind = ?1"
            " ORDER BY s.id LIMIT 1");
    if (!q.ok()) return 0;
    q->bind(1, kind);
    return q->step() == SQLITE_ROW ? q->column_int(0) : 0;
}

bool sync_unread_count(Connection& c) {
    // Returns true without reading or writing the registry while a batch is open.
    if (c.batch_open) return true;
    std::int64_t unread = 0;
    {
        Query q(c,
                "SELECT f.unread FROM folders f JOIN stores s ON f.store = s.id WHERE s.is_sms = 1 AND f.kind = 0"
                " ORDER BY s.id LIMIT 1");
        if (!q.ok() || q->step() != SQLITE_ROW) return false;
        unread = q->column_int(0);
    }
    // A negative count is written as 0.
    const std::uint32_t count = static_cast<std::uint32_t>(unread < 0 ? 0 : unread);
    // Written only when it changes: watchers of the value react to every write.
    RegistryValue current;
    if (registry_read(Hive::CurrentUser, kUnreadKey, u"Count", current) && current.type == ValueType::Dword &&
        current.dword == count)
        return true;
    return registry_write(Hive::CurrentUser, kUnreadKey, u"Count", {ValueType::Dword, count, {}});
}

HResult fault(MapiCall call, std::uint32_t tag) {
    // Tag 0 means the call names no property, so a fault that names a tag never matches it.
    if (tag == 0) return match_fault(call, nullptr);
    const std::vector<std::uint32_t> tags{tag};
    return match_fault(call, &tags);
}

HResult fault_for_tags(MapiCall call, const std::vector<std::uint32_t>& tags) { return match_fault(call, &tags); }

bool calls_watched() { return fault_table().armed.load(std::memory_order_acquire); }

}  // namespace device::message_db

namespace device {

void inject_mapi_fault(const MapiFault& fault) {
    auto& t = message_db::fault_table();
    std::lock_guard guard(t.lock);
    t.faults.push_back(fault);
    t.armed = true;
}

void clear_mapi_faults() {
    auto& t = message_db::fault_table();
    std::lock_guard guard(t.lock);
    t.faults.clear();
    // The table stays armed while tracing is on.
    t.armed = t.tracing;
}

void set_mapi_trace(bool on) {
    auto& t = message_db::fault_table();
    std::lock_guard guard(t.lock);
    t.tracing = on;
    t.trace.clear();
    // The table is armed while tracing is on or any fault remains.
    t.armed = on || !t.faults.empty();
}

std::vector<MapiTraceEntry> mapi_trace() {
    auto& t = message_db::fault_table();
    std::lock_guard guard(t.lock);
    return t.trace;
}

// Read without the lock, since the counters are atomic.
std::uint64_t mapi_call_count(MapiCall call) { return message_db::fault_table().counts[static_cast<int>(call)]; }

// Each counter is zeroed on its own, not all in one step.
void reset_mapi_call_counts() {
    for (auto& count : message_db::fault_table().counts) count = 0;
}

}  // namespace device
