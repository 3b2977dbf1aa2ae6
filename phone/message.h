// A message of the phone's SMS store as the program holds it: its id, folder,
// correspondents, text and time. The chat model (chat/) groups these into chats.
#pragma once

#include "device/message_store.h"
#include "platform/time.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

// The store's identity of one message: an opaque byte string held as a slice of a
// shared, reference-counted buffer. Copies share the buffer; ids loaded together
// (from the cache) share one buffer.
class entry_id {
public:
    entry_id() = default;
    entry_id(std::shared_ptr<const std::uint8_t[]> buffer, std::size_t offset, std::size_t length)
        : buffer_(std::move(buffer)), offset_(offset), length_(length) {}

    // A new id holding its own copy of the bytes.
    static entry_id copy_of(const void* bytes, std::size_t length) {
        if (length == 0) return {};
        std::shared_ptr<std::uint8_t[]> buffer(new std::uint8_t[length]);
        std::memcpy(buffer.get(), bytes, length);
        return entry_id(std::move(buffer), 0, length);
    }

    const std::uint8_t* data() const { return buffer_ ? buffer_.get() + offset_ : nullptr; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }

    // Shorter ids come first, then bytewise order.
    friend int compare(const entry_id& a, const entry_id& b) {
        if (a.length_ != b.length_) return a.length_ < b.length_ ? -1 : 1;
        if (a.length_ == 0) return 0;
        return compare_bytes(a.data(), b.data(), a.length_);
    }
    friend bool operator==(const entry_id& a, const entry_id& b) { return compare(a, b) == 0; }
    friend bool operator<(const entry_id& a, const entry_id& b) { return compare(a, b) < 0; }

private:
    // Ids are short and a pass compares them by the million: eight bytes at a time,
    // inline, is several times cheaper than a call to memcmp.
    static int compare_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
        for (; n >= 8; a += 8, b += 8, n -= 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x == y) continue;
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x < y ? -1 : 1;
        }
        for (; n > 0; ++a, ++b, --n)
            if (*a != *b) return *a < *b ? -1 : 1;
        return 0;
    }

    std::shared_ptr<const std::uint8_t[]> buffer_;
    std::size_t offset_ = 0;
    std::size_t length_ = 0;
};

// The store folders the engine scans, in this fixed order; the numbers are stored in
// the cache and in backups.
enum FolderIndex : std::int32_t { Inbox = 0, SentItems = 1, Drafts = 2, Outbox = 3 };
inline constexpr int kFolderCount = 4;

struct Correspondent {
    std::u16string name;
    std::u16string address;
};

// The store's message flags, under the names the program uses.
inline constexpr std::uint32_t kMessageFlagRead = device::kMsgFlagRead;
inline constexpr std::uint32_t kMessageFlagUnsent = device::kMsgFlagUnsent;
inline constexpr std::uint32_t kMessageFlagFromMe = device::kMsgFlagFromMe;

// What the message class says a message is; the numbers are kept in the cache.
enum ReportKind : std::int32_t { NotAReport = 0, DeliveryReport = 1, NonDeliveryReport = 2 };

struct Message {
    entry_id id;
    Correspondent sender;                   // incoming messages
    std::vector<Correspondent> recipients;  // outgoing messages, in recipient-table order
    std::u16string text;
    FileTime time = 0;  // local
    std::uint32_t flags = 0;
    std::int32_t report_kind = NotAReport;  // a ReportKind
    FolderIndex folder = Inbox;
    std::u16string date_text;
    std::u16string time_text;

    bool incoming() const { return (flags & kMessageFlagFromMe) == 0; }
    bool unread() const { return (flags & kMessageFlagRead) == 0; }
    // The sender when incoming, else the first recipient (or nobody).
    Correspondent correspondent() const {
        if (incoming()) return sender;
        return recipients.empty() ? Correspondent{} : recipients.front();
    }
    bool filled() const {
        const Correspondent c = correspondent();
        return !c.name.empty() || !c.address.empty();
    }
};

}  // namespace threadly
