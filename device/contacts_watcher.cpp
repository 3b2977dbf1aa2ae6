/*
 * Follows the contacts change log on a thread of its own. The constructor reads the log's current
 * last sequence, then starts the thread from that point. The thread opens its own connection and,
 * each poll, posts every later change the `which` mask lets through. Under `lock_`, the destructor
 * raises `stopping_`, wakes the thread and joins it. If the database cannot be opened at
 * construction, no thread starts and `ok()` stays false.
 */
#include "device/contacts_watcher.h"

#include "device/contacts_db.h"

#include <chrono>

namespace device {

ContactsWatcher::ContactsWatcher(MessageSink& sink, std::uint32_t which, int poll_ms)
    : sink_(sink), which_(which), poll_ms_(poll_ms) {
    // The starting point is taken here, on the caller's thread, so that a change the
    // caller makes right after starting the watcher is never missed.
    std::string path = contacts_database_path();
    Database db;
    // On failure `ok_` stays false and `thread_` is never started, so the destructor's
    // `joinable()` check skips the join.
    if (!open_contacts_database(db, path)) return;
    const std::int64_t start = last_contact_change(db);
    // This connection only fixes the start; the thread opens its own from `path`.
    db.close();
    ok_ = true;
    thread_ = std::thread(&ContactsWatcher::run, this, std::move(path), start);
}

ContactsWatcher::~ContactsWatcher() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ContactsWatcher::run(std::string path, std::int64_t start) {
    Database db;
    std::int64_t seen = start;
    // The lock is held only to test `stopping_` and to wait; it is dropped around the database
    // work so the destructor is never kept waiting on a read.
    std::unique_lock guard(lock_);
    while (!stopping_) {
        guard.unlock();
        // A failed open is tried again at the next poll; the connection then stays open for the
        // thread's life.
        if (db.is_open() || open_contacts_database(db, path)) {
            for (const ContactChangeRecord& change : contact_changes_after(db, seen)) {
                // `seen` advances even for changes filtered out below, so they are never read
                // again.
                seen = change.sequence;
                if ((which_ & (change.from_sync ? kNotifyRemote : kNotifyLocal)) == 0) continue;
                const std::uint32_t base = change.from_sync ? kPimItemCreatedRemote : kPimItemCreatedLocal;
                // Works because the message codes follow the enum order: a synchronised Deleted
                // (1) gives 0x8105 + 1 = 0x8106, `kPimItemDeletedRemote`.
                sink_.post(base + static_cast<std::uint32_t>(change.kind), change.oid);
            }
        }
        guard.lock();
        // The predicate ends the wait at once when `stopping_` is set, so shutdown does not wait
        // out `poll_ms_`.
        wake_.wait_for(guard, std::chrono::milliseconds(poll_ms_), [this] { return stopping_; });
    }
}

}  // namespace device
