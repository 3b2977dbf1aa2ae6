// Follows the contacts database's change log for one program: a thread polls the log
// a few times a second and posts each change, as the contacts notification message
// with the object id, to the program's message sink. Changes made by any process
// (the program itself, threadly-phone) arrive this way.
#pragma once

#include "device/message_queue.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace device {

// The notification messages, by kind of change: local changes are made on the device,
// remote ones brought by synchronisation.
inline constexpr std::uint32_t kPimItemCreatedLocal = 0x8100;
inline constexpr std::uint32_t kPimItemDeletedLocal = 0x8101;
inline constexpr std::uint32_t kPimItemChangedLocal = 0x8102;
inline constexpr std::uint32_t kPimItemCreatedRemote = 0x8105;
inline constexpr std::uint32_t kPimItemDeletedRemote = 0x8106;
inline constexpr std::uint32_t kPimItemChangedRemote = 0x8107;

// Which changes a watcher passes on (the folder-notification property's value).
inline constexpr std::uint32_t kNotifyLocal = 0x1;
inline constexpr std::uint32_t kNotifyRemote = 0x2;

class ContactsWatcher {
public:
    // Starts following the contacts database of the current device root from its
    // present end: only later changes are posted. The sink must outlive the watcher.
    ContactsWatcher(MessageSink& sink, std::uint32_t which, int poll_ms = 200);
    ~ContactsWatcher();
    ContactsWatcher(const ContactsWatcher&) = delete;
    ContactsWatcher& operator=(const ContactsWatcher&) = delete;

    bool ok() const { return ok_; }

private:
    void run(std::string path, std::int64_t start);

    MessageSink& sink_;
    const std::uint32_t which_;
    const int poll_ms_;
    bool ok_ = false;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace device
