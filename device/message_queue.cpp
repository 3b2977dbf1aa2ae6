/*
 * Holds messages posted from other threads until the owning program takes them. post appends under
 * the lock and wakes one waiter, take pops the oldest without waiting, and wait_and_take blocks up
 * to a timeout.
 */
#include "device/message_queue.h"

#include <chrono>

namespace device {

void MessageQueue::post(std::uint32_t message, std::uint64_t param) {
    {
        std::lock_guard guard(lock_);
        messages_.push_back(PostedMessage{message, param});
    }
    // The waiter is notified after the lock is released, so the woken thread does not then block
    // on a lock the poster still holds.
    arrived_.notify_one();
}

bool MessageQueue::take(PostedMessage& out) {
    std::lock_guard guard(lock_);
    if (messages_.empty()) return false;
    out = messages_.front();
    messages_.pop_front();
    return true;
}

bool MessageQueue::wait_and_take(PostedMessage& out, int timeout_ms) {
    std::unique_lock guard(lock_);
    if (!arrived_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this] { return !messages_.empty(); }))
        return false;
    out = messages_.front();
    messages_.pop_front();
    return true;
}

}  // namespace device
