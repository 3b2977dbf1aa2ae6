#include "device/sqlite.h"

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
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, busy_timeout_ms);
    // WAL lets readers go on while another process writes.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    return true;
}

void Database::close() {
    for (auto& kept : kept_) sqlite3_finalize(kept.second);
    kept_.clear();
    if (db_) {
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

std::string Database::last_error() const { return db_ ? sqlite3_errmsg(db_) : "database not open"; }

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

Transaction::Transaction(Database& db) : db_(db) { active_ = db_.exec_kept("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (active_) db_.exec_kept("ROLLBACK");
}

bool Transaction::commit() {
    if (!active_) return false;
    active_ = false;
    return db_.exec_kept("COMMIT");
}

}  // namespace device
