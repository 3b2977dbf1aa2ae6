// Thin RAII wrappers over SQLite for the device databases. Every database of the
// device is opened in WAL mode with a busy timeout, so the program and
// threadly-phone can write at the same time.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace device {

class Statement;

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    // Opens (creating if needed) the file and applies WAL and the busy timeout.
    bool open(const std::string& path, int busy_timeout_ms = 5000);
    void close();
    bool is_open() const { return db_ != nullptr; }

    // Runs one or more statements without results; false (and a message in
    // last_error()) on failure.
    bool exec(std::string_view sql);
    // Runs one statement without parameters or results, prepared at its first use and
    // kept: BEGIN and COMMIT run once per write, thousands of times in a restore.
    bool exec_kept(std::string_view sql);
    // What went wrong with the last call, or with opening.
    std::string last_error() const;
    // A transaction is open on this connection (a caller's batch).
    bool in_transaction() const;
    sqlite3* handle() const { return db_; }
    std::int64_t last_insert_rowid() const;
    int changes() const;

private:
    sqlite3* db_ = nullptr;
    std::vector<std::pair<std::string, sqlite3_stmt*>> kept_;
    std::string error_;
};

class Statement {
public:
    // A statement that failed to prepare: binds do nothing, every step fails with
    // SQLITE_MISUSE, columns read as null.
    Statement() = default;
    Statement(const Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view utf8);
    Statement& bind_utf16(int index, std::u16string_view text);
    Statement& bind_blob(int index, const void* data, std::size_t size);
    Statement& bind_null(int index);

    // One step: SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Steps to the end; true when it finished with SQLITE_DONE.
    bool run();
    void reset();

    std::int64_t column_int(int index) const;
    std::string column_text(int index) const;
    std::u16string column_utf16(int index) const;
    std::string column_blob(int index) const;
    // The bytes in place: valid until the next step or reset.
    std::string_view column_blob_view(int index) const;
    bool column_is_null(int index) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Keeps a write transaction open for its lifetime unless committed; rolls back otherwise.
// Within an open transaction it is a savepoint of that transaction.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool ok() const { return active_; }
    bool commit();

private:
    Database& db_;
    bool active_ = false;
    bool nested_ = false;
};

}  // namespace device
