// Messages posted to a program from other threads of the device (contact watchers and
// the like). A window of the window system is a MessageSink; until a program has one,
// a MessageQueue collects the messages and the program drains it on its own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace device {

struct PostedMessage {
    std::uint32_t message = 0;
    std::uint64_t param = 0;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Safe to call from any thread; never blocks for long.
    virtual void post(std::uint32_t message, std::uint64_t param) = 0;
};

class MessageQueue : public MessageSink {
public:
    void post(std::uint32_t message, std::uint64_t param) override;

    // The oldest message, or false when none is waiting.
    bool take(PostedMessage& out);
    // Like take, but waits up to timeout_ms for a message to arrive.
    bool wait_and_take(PostedMessage& out, int timeout_ms);

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<PostedMessage> messages_;
};

}  // namespace device
