/*
 * Keeps the device registry in an SQLite database beside the device root, with a table of keys, a
 * table of values and the storage cards. One process-wide connection, guarded by one mutex, is
 * reopened whenever the root changes. Reads go through a cache of answers that stays valid while
 * the shared change stamp is unchanged; every write and delete bumps the stamp, so caches in other
 * processes drop their entries. registry_write, after committing and unlocking, passes DWORD
 * changes to on_dword_written, which reads the registry again.
 */
#include "device/problem.h"
#include "device/registry_db.h"

#include "device/change_stamp.h"
#include "device/notifications.h"
#include "device/device_root.h"
#include "device/sqlite.h"
#include "device/utf.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace device {
namespace {

using ValueKey = std::tuple<int, std::u16string, std::u16string>;

// One connection per process, reopened when the device root changes.
struct RegistryConnection {
    // Every public call holds this lock while it touches the other fields.
    std::mutex lock;
    std::string path;
    Database db;
    // Reads are frequent (the log asks at every line): the statement is prepared once.
    std::unique_ptr<Statement> read;
    ChangeStamp stamp;
    // Counts successful opens; registry_generation uses it to tell one root's registry from the
    // next.
    std::uint32_t opened = 0;  // registries opened so far
    // The stamp the cached answers belong to.
    std::uint64_t cached_stamp = 0;
    // An empty optional records that the value is absent, so repeated misses skip the database
    // too.
    std::map<ValueKey, std::optional<RegistryValue>> cache;  // absent values too
};

RegistryConnection& connection() {
    static RegistryConnection instance;
    return instance;
}

// Reading never makes a phone: without a registry there is nothing to read, and a
// program that only looks up a setting (the log switch) leaves no device root behind.
Database* open_registry(RegistryConnection& c, bool for_reading = false) {
    // Rebuilt from root() on each call, so a change of root is noticed at the next call.
    const std::string path = root() + "/registry.db";
    if (c.db.is_open() && c.path == path) return &c.db;
    std::error_code missing;
    // Writers go on and create the file; readers report absence instead.
    if (for_reading && !std::filesystem::exists(path, missing)) return nullptr;
    // The prepared read and the cache belong to the old database and must go before it closes.
    c.read.reset();
    c.cache.clear();
    c.db.close();
    std::error_code ec;
    // An error here is ignored: the open below then fails.
    std::filesystem::create_directories(root(), ec);
    if (!c.db.open(path)) return nullptr;
    // The NOCASE columns make key paths and value names match without regard to ASCII case.
    const bool ok = c.db.exec(
        "CREATE TABLE IF NOT EXISTS keys (hive INTEGER NOT NULL, path TEXT NOT NULL COLLATE NOCASE,"
        " PRIMARY KEY (hive, path));"
        "CREATE TABLE IF NOT EXISTS vals (hive INTEGER NOT NULL, path TEXT NOT NULL COLLATE NOCASE,"
        " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, dword INTEGER, text TEXT,"
        " PRIMARY KEY (hive, path, name));"
        "CREATE TABLE IF NOT EXISTS storage_cards (name TEXT PRIMARY KEY COLLATE NOCASE,"
        " capacity INTEGER NOT NULL, inserted INTEGER NOT NULL);");
    // Closing without setting path makes the next call try the whole open again.
    if (!ok) {
        c.db.close();
        return nullptr;
    }
    c.path = path;
    ++c.opened;
    // The stamp file sits beside the database, so every process using that root shares it.
    c.stamp.map(root() + "/registry.stamp");
    return &c.db;
}


// "/System/Notifications\\" becomes "System\\Notifications": slashes turn into backslashes, then
// leading and trailing ones are stripped; doubled inner separators are kept.
std::u16string normalise_key(const std::u16string& key) {
    std::u16string out = key;
    for (char16_t& ch : out)
        if (ch == u'/') ch = u'\\';
    while (!out.empty() && out.back() == u'\\') out.pop_back();
    while (!out.empty() && out.front() == u'\\') out.erase(out.begin());
    return out;
}

}  // namespace

bool registry_read(Hive hive, const std::u16string& key, const std::u16string& name, RegistryValue& out) {
    RegistryConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_registry(c, true);
    if (!db) return false;
    const std::u16string path = normalise_key(key);
    // Names compare without regard to ASCII case, as the database does.
    ValueKey cache_key{static_cast<int>(hive), ascii_lower(path), ascii_lower(name)};
    // Without a stamp, the else branch clears the cache and nothing is stored below, so every read
    // goes to the database.
    const std::optional<std::uint64_t> stamp = c.stamp.read();
    if (stamp && *stamp == c.cached_stamp) {
        auto hit = c.cache.find(cache_key);
        if (hit != c.cache.end()) {
            // A cached absence leaves out untouched, as a missing row does.
            if (hit->second) out = *hit->second;
            return hit->second.has_value();
        }
    } else {
        // A changed stamp means some process wrote, so every cached answer may be stale.
        c.cache.clear();
        c.cached_stamp = stamp.value_or(0);
    }
    // Prepared on first use and reset by open_registry whenever the database is reopened.
    if (!c.read) c.read = std::make_unique<Statement>(*db, "SELECT type, dword, text FROM vals WHERE hive=?1 AND path=?2 AND name=?3");
    Statement& st = *c.read;
    st.reset();
    st.bind(1, static_cast<std::int64_t>(hive)).bind_utf16(2, path).bind_utf16(3, name);
    const int rc = st.step();
    std::optional<RegistryValue> value;
    if (rc == SQLITE_ROW) {
        value = RegistryValue{static_cast<ValueType>(st.column_int(0)), static_cast<std::uint32_t>(st.column_int(1)),
                              st.column_utf16(2)};
        out = *value;
    }
    st.reset();  // ends the read transaction so writers are not held up
    // A busy or broken database is asked again next time; only answers are kept.
    if (stamp && (rc == SQLITE_ROW || rc == SQLITE_DONE)) c.cache[std::move(cache_key)] = value;
    return value.has_value();
}

std::optional<std::uint64_t> registry_generation() {
    RegistryConnection& c = connection();
    std::lock_guard guard(c.lock);
    // The root is compared in a buffer of this thread's that keeps its room: no
    // allocation while it stays the same.
    static thread_local std::string path;
    // root_into refills the buffer in place.
    root_into(path);
    path.append("/registry.db");
    // The registry is opened only when the root has changed; with no registry file there is no
    // generation.
    if (!(c.db.is_open() && c.path == path) && !open_registry(c, true)) return std::nullopt;
    const std::optional<std::uint64_t> stamp = c.stamp.read();
    if (!stamp) return std::nullopt;
    // Another root is another registry: its generation differs from the last one's.
    return *stamp ^ (static_cast<std::uint64_t>(c.opened) << 56);
}

bool registry_key_exists(Hive hive, const std::u16string& key) {
    RegistryConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_registry(c, true);
    if (!db) return false;
    // A key exists once a value was written in it or below it, since writes add every parent.
    Statement st(*db, "SELECT 1 FROM keys WHERE hive=?1 AND path=?2");
    st.bind(1, static_cast<std::int64_t>(hive)).bind_utf16(2, normalise_key(key));
    return st.step() == SQLITE_ROW;
}

bool registry_write(Hive hive, const std::u16string& key, const std::u16string& name, const RegistryValue& value) {
    RegistryConnection& c = connection();
    // A unique_lock, so the lock can be released before the notifications run.
    std::unique_lock guard(c.lock);
    Database* db = open_registry(c);
    if (!db) return false;
    const std::u16string path = normalise_key(key);
    // The old value, the keys and the new value go into one commit.
    Transaction tx(*db);
    if (!tx.ok()) {
        set_problem(c.path + ": " + db->last_error());
        return false;
    }
    // What the value was, for the notifications that watch it going up.
    std::optional<std::uint32_t> old_dword;
    if (value.type == ValueType::Dword) {
        // With no matching row old_dword stays empty, and the notifications treat the value as
        // new.
        Statement old(*db, "SELECT dword FROM vals WHERE hive=?1 AND path=?2 AND name=?3 AND type=4");
        old.bind(1, static_cast<std::int64_t>(hive)).bind_utf16(2, path).bind_utf16(3, name);
        if (old.step() == SQLITE_ROW) old_dword = static_cast<std::uint32_t>(old.column_int(0));
    }
    // A key exists together with all of its parents.
    for (std::size_t end = 0; end != std::u16string::npos;) {
        end = path.find(u'\\', end + 1);
        Statement add(*db, "INSERT OR IGNORE INTO keys (hive, path) VALUES (?1, ?2)");
        add.bind(1, static_cast<std::int64_t>(hive)).bind_utf16(2, path.substr(0, end));
        // A failed insert returns without committing.
        if (!add.run()) return false;
    }
    Statement st(*db,
                 "INSERT INTO vals (hive, path, name, type, dword, text) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
                 " ON CONFLICT (hive, path, name) DO UPDATE SET type=excluded.type, dword=excluded.dword,"
                 " text=excluded.text");
    st.bind(1, static_cast<std::int64_t>(hive)).bind_utf16(2, path).bind_utf16(3, name);
    st.bind(4, static_cast<std::int64_t>(value.type));
    // A row keeps only one kind: the dword column for DWORD values, the text column for all
    // others.
    if (value.type == ValueType::Dword) {
        st.bind(5, static_cast<std::int64_t>(value.dword)).bind_null(6);
    } else {
        st.bind_null(5).bind_utf16(6, value.text);
    }
    if (!st.run() || !tx.commit()) {
        set_problem(c.path + ": " + db->last_error());
        return false;
    }
    // Bumped only after the commit, so other processes drop their caches only once the new value
    // can be read.
    c.stamp.bump();
    // on_dword_written reads the registry and may start programs; calling it with the lock held
    // would lock the same std::mutex again.
    guard.unlock();
    // Rewriting a DWORD with its current value notifies nothing.
    if (value.type == ValueType::Dword && (!old_dword || *old_dword != value.dword))
        on_dword_written(hive, path, name, old_dword, value.dword);
    return true;
}

std::vector<std::u16string> registry_subkeys(Hive hive, const std::u16string& key) {
    RegistryConnection& c = connection();
    std::lock_guard guard(c.lock);
    std::vector<std::u16string> names;
    Database* db = open_registry(c, true);
    if (!db) return names;
    // The trailing backslash keeps "System\\Notify" from matching under "System\\Notif".
    const std::u16string parent = normalise_key(key) + u"\\";
    Statement st(*db, "SELECT path FROM keys WHERE hive=?1 AND substr(path, 1, ?3) = ?2 COLLATE NOCASE ORDER BY path");
    st.bind(1, static_cast<std::int64_t>(hive)).bind_utf16(2, parent).bind(3, static_cast<std::int64_t>(parent.size()));
    while (st.step() == SQLITE_ROW) {
        // Only direct children are kept: "a" from "parent\\a", not "a\\b", whose parent row
        // "parent\\a" is listed itself.
        std::u16string child = st.column_utf16(0).substr(parent.size());
        if (!child.empty() && child.find(u'\\') == std::u16string::npos) names.push_back(std::move(child));
    }
    return names;
}

bool registry_delete_key(Hive hive, const std::u16string& key) {
    RegistryConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_registry(c);
    if (!db) return false;
    const std::u16string path = normalise_key(key);
    // An empty path, as from "" or "\\", is refused, so a whole hive cannot be removed this way.
    if (path.empty()) return false;
    // With the separator, deleting "Foo" leaves "Foobar" alone while removing "Foo\\x".
    const std::u16string below = path + u"\\";
    Transaction tx(*db);
    if (!tx.ok()) return false;
    // Keys and values under the path go in one transaction.
    for (const char* table : {"keys", "vals"}) {
        Statement st(*db, std::string("DELETE FROM ") + table +
                              " WHERE hive=?1 AND (path=?2 OR substr(path, 1, ?4) = ?3 COLLATE NOCASE)");
        st.bind(1, static_cast<std::int64_t>(hive)).bind_utf16(2, path).bind_utf16(3, below);
        st.bind(4, static_cast<std::int64_t>(below.size()));
        if (!st.run()) return false;
    }
    if (!tx.commit()) {
        set_problem(c.path + ": " + db->last_error());
        return false;
    }
    c.stamp.bump();
    return true;
}

bool registry_delete_value(Hive hive, const std::u16string& key, const std::u16string& name) {
    RegistryConnection& c = connection();
    std::lock_guard guard(c.lock);
    Database* db = open_registry(c);
    if (!db) return false;
    // A single statement without a transaction; removing an absent value still succeeds and bumps
    // the stamp.
    Statement st(*db, "DELETE FROM vals WHERE hive=?1 AND path=?2 AND name=?3");
    st.bind(1, static_cast<std::int64_t>(hive)).bind_utf16(2, normalise_key(key)).bind_utf16(3, name);
    if (!st.run()) return false;
    c.stamp.bump();
    return true;
}

// Storage cards share the registry's database: both describe the device itself.
Database* device_database_for_cards(std::unique_lock<std::mutex>& guard) {
    RegistryConnection& c = connection();
    // The caller's guard keeps the lock after return, even when the open fails and null comes
    // back.
    guard = std::unique_lock(c.lock);
    return open_registry(c);
}

}  // namespace device
