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

// The store's identity of one message: an opaque byte string. Ids of up to 15 bytes
// (every id of the phone's store) are kept in place, so that a message the engine
// holds by the hundred thousand costs no allocation and no pointer for its id; longer
// ones get a buffer of their own. 16 bytes either way: the last byte is the length of
// an id in place, or marks one kept elsewhere.
class entry_id {
public:
    entry_id() = default;
    entry_id(const void* bytes, std::size_t length) { assign(static_cast<const std::uint8_t*>(bytes), length); }
    // The bytes of a slice of a buffer (ids read together, a cache file's).
    entry_id(const std::shared_ptr<const std::uint8_t[]>& buffer, std::size_t offset, std::size_t length) {
        assign(buffer ? buffer.get() + offset : nullptr, buffer ? length : 0);
    }
    entry_id(const entry_id& other) { assign(other.data(), other.size()); }
    entry_id(entry_id&& other) noexcept { take(other); }
    entry_id& operator=(const entry_id& other) {
        if (this != &other) {
            release();
            assign(other.data(), other.size());
        }
        return *this;
    }
    entry_id& operator=(entry_id&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~entry_id() { release(); }

    static entry_id copy_of(const void* bytes, std::size_t length) { return entry_id(bytes, length); }

    // Takes the id's bytes where at least 16 bytes can be read (a file's bytes read in
    // bulk): an id kept in place is one fixed-size copy, no call and no branch on its
    // length.
    void set_from_readable16(const std::uint8_t* bytes, std::size_t length) {
        release();
        if (length > kInPlace || length == 0) {
            assign(bytes, length);
            return;
        }
        std::memcpy(bytes_, bytes, sizeof bytes_);
        bytes_[kTag] = static_cast<std::uint8_t>(length);
    }

    const std::uint8_t* data() const {
        const std::uint8_t tag = bytes_[kTag];
        return tag == 0 ? nullptr : tag <= kInPlace ? bytes_ : elsewhere() + sizeof(std::uint32_t);
    }
    std::size_t size() const {
        const std::uint8_t tag = bytes_[kTag];
        if (tag <= kInPlace) return tag;
        std::uint32_t length;
        std::memcpy(&length, elsewhere(), sizeof length);
        return length;
    }
    bool empty() const { return bytes_[kTag] == 0; }

    // Shorter ids come first, then bytewise order.
    friend int compare(const entry_id& a, const entry_id& b) {
        const std::size_t length = a.size(), other = b.size();
        if (length != other) return length < other ? -1 : 1;
        if (length == 0) return 0;
        return compare_bytes(a.data(), b.data(), length);
    }
    friend bool operator==(const entry_id& a, const entry_id& b) { return compare(a, b) == 0; }
    friend bool operator<(const entry_id& a, const entry_id& b) { return compare(a, b) < 0; }

private:
    static constexpr std::size_t kInPlace = 15;
    static constexpr std::size_t kTag = 15;          // the byte after the id in place
    static constexpr std::uint8_t kElsewhere = 0xFF;  // the tag of an id kept elsewhere

    // An id kept elsewhere: its buffer (length in 4 bytes, then the bytes), whose
    // address is in the first bytes.
    std::uint8_t* elsewhere() const {
        std::uint8_t* buffer;
        std::memcpy(&buffer, bytes_, sizeof buffer);
        return buffer;
    }
    void assign(const std::uint8_t* bytes, std::size_t length) {
        if (!bytes || length == 0) {
            bytes_[kTag] = 0;
            return;
        }
        if (length <= kInPlace) {
            std::memcpy(bytes_, bytes, length);
            bytes_[kTag] = static_cast<std::uint8_t>(length);
            return;
        }
        auto* buffer = new std::uint8_t[sizeof(std::uint32_t) + length];
        const auto stored = static_cast<std::uint32_t>(length);
        std::memcpy(buffer, &stored, sizeof stored);
        std::memcpy(buffer + sizeof stored, bytes, length);
        std::memcpy(bytes_, &buffer, sizeof buffer);
        bytes_[kTag] = kElsewhere;
    }
    void take(entry_id& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);  // the bytes, or the buffer's address
        other.bytes_[kTag] = 0;
    }
    void release() noexcept {
        if (bytes_[kTag] == kElsewhere) delete[] elsewhere();
        bytes_[kTag] = 0;
    }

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

    alignas(8) std::uint8_t bytes_[16] = {};
};
static_assert(sizeof(entry_id) == 16);

// The store folders the engine scans, in this fixed order; the numbers are stored in
// the cache and in backups.
enum FolderIndex : std::int8_t { Inbox = 0, SentItems = 1, Drafts = 2, Outbox = 3 };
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
enum ReportKind : std::int8_t { NotAReport = 0, DeliveryReport = 1, NonDeliveryReport = 2 };

// What reading a message from the store adds to it: who, what, and its time as the
// conversation shows it. The engine holds it only while it is wanted.
struct MessageDetails {
    Correspondent sender;                   // incoming messages
    std::vector<Correspondent> recipients;  // outgoing messages, in recipient-table order
    std::u16string text;
    std::u16string date_text;
    std::u16string time_text;
};

// One message as the engine holds it. Unfilled (what the cache and the reconcile pass
// keep for every message) it is 40 bytes: id, time, flags, folder, report kind. The
// filled fields live in MessageDetails, made when the message is read and dropped when
// no longer wanted; the readers below answer empty for an unfilled message.
class Message {
public:
    Message() = default;
    Message(const Message& other) { *this = other; }
    Message(Message&&) noexcept = default;
    Message& operator=(const Message& other) {
        if (this == &other) return *this;
        id = other.id;
        time = other.time;
        flags = other.flags;
        folder = other.folder;
        report_kind = other.report_kind;
        details_ = other.details_ ? std::make_unique<MessageDetails>(*other.details_) : nullptr;
        return *this;
    }
    Message& operator=(Message&&) noexcept = default;

    entry_id id;
    FileTime time = 0;  // local
    std::uint32_t flags = 0;
    FolderIndex folder = Inbox;
    std::int8_t report_kind = NotAReport;  // a ReportKind

    bool incoming() const { return (flags & kMessageFlagFromMe) == 0; }
    bool unread() const { return (flags & kMessageFlagRead) == 0; }

    const Correspondent& sender() const { return details_ ? details_->sender : empty().sender; }
    const std::vector<Correspondent>& recipients() const { return details_ ? details_->recipients : empty().recipients; }
    const std::u16string& text() const { return details_ ? details_->text : empty().text; }
    const std::u16string& date_text() const { return details_ ? details_->date_text : empty().date_text; }
    const std::u16string& time_text() const { return details_ ? details_->time_text : empty().time_text; }
    // The sender when incoming, else the first recipient (or nobody).
    const Correspondent& correspondent() const {
        if (incoming()) return sender();
        return recipients().empty() ? empty().sender : recipients().front();
    }
    bool filled() const {
        const Correspondent& c = correspondent();
        return !c.name.empty() || !c.address.empty();
    }

    // The filled fields to write, made on first use.
    MessageDetails& details() {
        if (!details_) details_ = std::make_unique<MessageDetails>();
        return *details_;
    }
    bool has_details() const { return details_ != nullptr; }
    // Forgets the filled fields: the next read_message_if_needed reads them again.
    void drop_details() { details_.reset(); }

private:
    static const MessageDetails& empty() {
        static const MessageDetails nothing;
        return nothing;
    }

    std::unique_ptr<MessageDetails> details_;
};
static_assert(sizeof(Message) <= 40, "an unfilled message, its id included, takes at most 40 bytes");

}  // namespace threadly
