#include "device/sqlite.h"

#include "device/sqlite_fault_vfs.h"

#include <utility>

namespace device {

Database::~Database() { close(); }

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), kept_(std::exchange(other.kept_, {})) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        kept_ = std::exchange(other.kept_, {});
    }
    return *this;
}

bool Database::open(const std::string& path, int busy_timeout_ms) {
    close();
    error_.clear();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, fault_vfs_name()) != SQLITE_OK) {
        error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, busy_timeout_ms);
    // WAL lets readers go on while another process writes. SQLite reads the file only
    // now: a file that is not a database (or is damaged at its start) fails here. A
    // pass over a big store reads messages, recipients and properties side by side:
    // with SQLite's default 2 MiB of cached pages it fetches the same pages from the
    // file system again and again; 8 MiB holds them (and only what is read is held).
    const int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8192;",
                                nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_READONLY && rc != SQLITE_BUSY) {
        error_ = sqlite3_errmsg(db_);
        close();
        return false;
    }
    return true;
}

void Database::close() {
    for (auto& kept : kept_) sqlite3_finalize(kept.second);
    kept_.clear();
    if (db_) {
        // What made a caller give up on the connection stays readable after it closes.
        const int code = sqlite3_errcode(db_);
        if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool Database::exec(std::string_view sql) {
    if (!db_) return false;
    std::string text(sql);
    return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Database::exec_kept(std::string_view sql) {
    if (!db_) return false;
    sqlite3_stmt* statement = nullptr;
    for (const auto& kept : kept_)
        if (kept.first == sql) statement = kept.second;
    if (!statement) {
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return false;
        }
        kept_.emplace_back(std::string(sql), statement);
    }
    int rc;
    do {
        rc = sqlite3_step(statement);
    } while (rc == SQLITE_ROW);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

std::string Database::last_error() const {
    if (db_) return sqlite3_errmsg(db_);
    return error_.empty() ? "database not open" : error_;
}

std::int64_t Database::last_insert_rowid() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

Statement::Statement(const Database& db, std::string_view sql) {
    if (!db.handle()) return;
    if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view utf8) {
    if (stmt_) sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind_utf16(int index, std::u16string_view text) {
    if (stmt_)
        sqlite3_bind_text16(stmt_, index, text.data(), static_cast<int>(text.size() * sizeof(char16_t)),
                            SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
    if (stmt_) sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind_null(int index) {
    if (stmt_) sqlite3_bind_null(stmt_, index);
    return *this;
}

int Statement::step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

bool Statement::run() {
    int rc;
    do {
        rc = step();
    } while (rc == SQLITE_ROW);
    return rc == SQLITE_DONE;
}

void Statement::reset() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

std::int64_t Statement::column_int(int index) const { return stmt_ ? sqlite3_column_int64(stmt_, index) : 0; }

std::string Statement::column_text(int index) const {
    if (!stmt_) return {};
    const unsigned char* text = sqlite3_column_text(stmt_, index);
    int size = sqlite3_column_bytes(stmt_, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

std::u16string Statement::column_utf16(int index) const {
    if (!stmt_) return {};
    const void* text = sqlite3_column_text16(stmt_, index);
    int size = sqlite3_column_bytes16(stmt_, index);
    return text ? std::u16string(static_cast<const char16_t*>(text), static_cast<std::size_t>(size) / 2)
                : std::u16string();
}

std::string Statement::column_blob(int index) const {
    if (!stmt_) return {};
    const void* data = sqlite3_column_blob(stmt_, index);
    int size = sqlite3_column_bytes(stmt_, index);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
}

std::string_view Statement::column_blob_view(int index) const {
    if (!stmt_) return {};
    const void* data = sqlite3_column_blob(stmt_, index);
    const int size = sqlite3_column_bytes(stmt_, index);
    return data ? std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string_view();
}

bool Statement::column_is_null(int index) const {
    return !stmt_ || sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

// Inside a transaction already (a batch of the caller's), a write becomes a savepoint
// of it: it still fails or succeeds as a whole, and the batch decides what is kept.
Transaction::Transaction(Database& db) : db_(db) {
    nested_ = db_.handle() && !sqlite3_get_autocommit(db_.handle());
    active_ = db_.exec_kept(nested_ ? "SAVEPOINT write" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!active_) return;
    if (nested_) {
        db_.exec_kept("ROLLBACK TO write");
        db_.exec_kept("RELEASE write");
    } else {
        db_.exec_kept("ROLLBACK");
    }
}

bool Transaction::commit() {
    if (!active_) return false;
    if (db_.exec_kept(nested_ ? "RELEASE write" : "COMMIT")) {
        active_ = false;
        return true;
    }
    // A commit that failed (a full disk) leaves the transaction open: roll it back
    // rather than leave it to the next caller.
    return false;
}

bool Database::in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }

}  // namespace device
