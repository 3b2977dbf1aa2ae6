// The phone's message store as the program's messaging calls reach it: a session, a
// table of message stores, folders with contents tables, messages with tagged
// properties and recipient tables. Everything lives in one SQLite database in the
// device root ("messages.db") that every process of the device shares; an object
// reads the database when it is asked, so what another process wrote is seen at the
// next call.
//
// Results are HResult codes: 0 is success, negative values are errors, a positive
// value is a warning (some properties missing). Objects are released by destroying
// them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

using HResult = std::int32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kWarnErrorsReturned = 0x00040380;
inline constexpr HResult kErrorCallFailed = static_cast<HResult>(0x80004005);
inline constexpr HResult kErrorNotEnoughMemory = static_cast<HResult>(0x8007000E);
inline constexpr HResult kErrorInvalidParameter = static_cast<HResult>(0x80070057);
inline constexpr HResult kErrorNoAccess = static_cast<HResult>(0x80070005);
inline constexpr HResult kErrorInvalidEntryId = static_cast<HResult>(0x80040107);
inline constexpr HResult kErrorObjectDeleted = static_cast<HResult>(0x8004010A);
inline constexpr HResult kErrorBusy = static_cast<HResult>(0x8004010B);
inline constexpr HResult kErrorNotFound = static_cast<HResult>(0x8004010F);

// Property types: the low 16 bits of a property tag.
inline constexpr std::uint16_t kTypeLong = 0x0003;
inline constexpr std::uint16_t kTypeError = 0x000A;
inline constexpr std::uint16_t kTypeBoolean = 0x000B;
inline constexpr std::uint16_t kTypeI8 = 0x0014;
inline constexpr std::uint16_t kTypeUnicode = 0x001F;
inline constexpr std::uint16_t kTypeSysTime = 0x0040;
inline constexpr std::uint16_t kTypeBinary = 0x0102;

constexpr std::uint32_t prop_tag(std::uint16_t type, std::uint16_t id) { return (std::uint32_t{id} << 16) | type; }
constexpr std::uint16_t prop_type(std::uint32_t tag) { return static_cast<std::uint16_t>(tag & 0xFFFF); }
constexpr std::uint16_t prop_id(std::uint32_t tag) { return static_cast<std::uint16_t>(tag >> 16); }

// Property tags the store knows.
inline constexpr std::uint32_t kPrEntryId = 0x0FFF0102;
inline constexpr std::uint32_t kPrDisplayName = 0x3001001F;
inline constexpr std::uint32_t kPrAddrType = 0x3002001F;
inline constexpr std::uint32_t kPrEmailAddress = 0x3003001F;
inline constexpr std::uint32_t kPrRecipientType = 0x0C150003;
inline constexpr std::uint32_t kPrRowId = 0x30000003;
inline constexpr std::uint32_t kPrSubject = 0x0037001F;
inline constexpr std::uint32_t kPrMessageClass = 0x001A001F;
inline constexpr std::uint32_t kPrMessageFlags = 0x0E070003;
inline constexpr std::uint32_t kPrMessageStatus = 0x0E170003;
inline constexpr std::uint32_t kPrMessageDeliveryTime = 0x0E060040;
inline constexpr std::uint32_t kPrLastModificationTime = 0x30080040;
inline constexpr std::uint32_t kPrSenderName = 0x0C1A001F;
inline constexpr std::uint32_t kPrSenderEmailAddress = 0x0C1F001F;
inline constexpr std::uint32_t kPrProofOfDeliveryRequested = 0x0C12000B;
// Store properties giving folder entry ids.
inline constexpr std::uint32_t kPrIpmSubtreeEntryId = 0x35E00102;
inline constexpr std::uint32_t kPrIpmOutboxEntryId = 0x35E20102;
inline constexpr std::uint32_t kPrIpmSentMailEntryId = 0x35E40102;
inline constexpr std::uint32_t kPrIpmWastebasketEntryId = 0x35E30102;
inline constexpr std::uint32_t kPrCeIpmDraftsEntryId = 0x81040102;
inline constexpr std::uint32_t kPrCeIpmInboxEntryId = 0x81060102;
// Folder properties: the number of messages, of unread messages, and a change stamp
// that grows whenever a message enters or leaves the folder.
inline constexpr std::uint32_t kPrContentCount = 0x36020003;
inline constexpr std::uint32_t kPrContentUnread = 0x36030003;
inline constexpr std::uint32_t kPrFolderChangeStamp = 0x67A40014;

// Flags of the calls.
inline constexpr std::uint32_t kMapiModify = 0x00000001;
inline constexpr std::uint32_t kMapiCreate = 0x00000002;
inline constexpr std::uint32_t kMapiUnicode = 0x80000000;
inline constexpr std::uint32_t kModRecipAdd = 0x00000002;
inline constexpr std::int32_t kBookmarkBeginning = 0;
inline constexpr std::int32_t kMapiTo = 1;

// Message flags and status.
inline constexpr std::uint32_t kMsgFlagRead = 0x01;
inline constexpr std::uint32_t kMsgFlagUnsent = 0x08;
inline constexpr std::uint32_t kMsgFlagFromMe = 0x20;
inline constexpr std::uint32_t kMsgStatusRecTypeSms = 0x00040000;

// One property value. `number` carries long, boolean, 64-bit, time and error values
// (an error value's type is kTypeError and `number` its code).
struct PropValue {
    std::uint32_t tag = 0;
    std::int64_t number = 0;
    std::u16string text;
    std::string bytes;

    static PropValue of_number(std::uint32_t tag, std::int64_t value) { return {tag, value, {}, {}}; }
    static PropValue of_text(std::uint32_t tag, std::u16string value) { return {tag, 0, std::move(value), {}}; }
    static PropValue of_bytes(std::uint32_t tag, std::string value) { return {tag, 0, {}, std::move(value)}; }
    bool is_error() const { return prop_type(tag) == kTypeError; }
};

using PropRow = std::vector<PropValue>;
using RowSet = std::vector<PropRow>;

// A named property of kind string: property set GUID (in memory order) and name.
using Guid = std::array<std::uint8_t, 16>;
// {00020328-0000-0000-C000-000000000046}
inline constexpr Guid kPsMapi = {0x28, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
struct NamedProperty {
    Guid guid{};
    std::u16string name;
};

class Table {
public:
    virtual ~Table() = default;
    virtual HResult get_row_count(std::uint32_t flags, std::uint32_t& count) = 0;
    // Moves the cursor by rows from the bookmark; rows_sought (optional) gets the move.
    virtual HResult seek_row(std::int32_t bookmark, std::int32_t rows, std::int32_t* rows_sought) = 0;
    // Up to count rows from the cursor, which moves past them. No rows at the end.
    virtual HResult query_rows(std::int32_t count, std::uint32_t flags, RowSet& rows) = 0;
};

class PropObject {
public:
    virtual ~PropObject() = default;
    // One value per tag, in order; a missing property comes back as an error value and
    // the call answers kWarnErrorsReturned.
    virtual HResult get_props(const std::vector<std::uint32_t>& tags, std::uint32_t flags,
                              std::vector<PropValue>& values) = 0;
    // The store holds each value from this call on; no separate save.
    virtual HResult set_props(const std::vector<PropValue>& values) = 0;
    // Property tags (type left 0) of named properties; kMapiCreate makes missing ones.
    virtual HResult get_ids_from_names(const std::vector<NamedProperty>& names, std::uint32_t flags,
                                       std::vector<std::uint32_t>& tags) = 0;
    // Tags of every property the object holds.
    virtual HResult get_prop_list(std::vector<std::uint32_t>& tags) = 0;
};

class Message : public PropObject {
public:
    virtual HResult get_recipient_table(std::uint32_t flags, std::unique_ptr<Table>& table) = 0;
    // Each entry is one recipient's property values.
    virtual HResult modify_recipients(std::uint32_t flags, const RowSet& recipients) = 0;
    virtual HResult submit_message(std::uint32_t flags) = 0;
};

class Folder : public PropObject {
public:
    // Rows hold the message's entry id as their first value, in order of arrival.
    virtual HResult get_contents_table(std::uint32_t flags, std::unique_ptr<Table>& table) = 0;
    virtual HResult create_message(std::uint32_t flags, std::unique_ptr<Message>& message) = 0;
    virtual HResult delete_messages(const std::vector<std::string>& entry_ids, std::uint32_t flags) = 0;
};

class MsgStore : public PropObject {
public:
    virtual HResult open_entry(std::string_view entry_id, std::uint32_t flags, std::unique_ptr<Folder>& folder) = 0;
    virtual HResult open_entry(std::string_view entry_id, std::uint32_t flags, std::unique_ptr<Message>& message) = 0;
};

class Session {
public:
    virtual ~Session() = default;
    // Rows: entry id, display name of each message store.
    virtual HResult get_msg_stores_table(std::uint32_t flags, std::unique_ptr<Table>& table) = 0;
    virtual HResult open_msg_store(std::string_view entry_id, std::uint32_t flags, std::unique_ptr<MsgStore>& store) = 0;
    virtual HResult logoff(std::uint32_t flags) = 0;
};

namespace message_db {
class Access;
}

// Groups every write that this process makes to the store while it lives into one
// transaction: commit() keeps them all, anything else (a failed write, a failed
// commit, destruction) keeps none. Not part of the messaging calls: a device call of
// ours that a caller uses around many of them (a restore). Other processes wait for
// the batch to end before they write.
class StoreBatch {
public:
    StoreBatch();
    ~StoreBatch();
    StoreBatch(const StoreBatch&) = delete;
    StoreBatch& operator=(const StoreBatch&) = delete;
    bool ok() const { return active_; }
    bool commit();

private:
    std::unique_ptr<message_db::Access> access_;
    bool active_ = false;
};

// One message as read_messages hands it over: what opening it and asking for these
// properties and its recipient table would answer. A value the store does not hold is
// empty.
struct MessageRecord {
    bool found = false;  // a message of the store asked
    std::optional<std::int64_t> flags, delivery_time, modification_time;
    std::optional<std::u16string> subject, message_class, sender_name, sender_address;
    struct Recipient {
        std::optional<std::u16string> name, address;
    };
    std::vector<Recipient> recipients;  // in order of position
};

// Reads many messages of one store at once: a device call of ours beside the messaging
// calls, as StoreBatch is, for a caller that reads thousands (a first pass over a phone,
// a print of every message). records[i] answers for entry_ids[i]; ids close together
// read fastest, and each run of them is read as of one moment of the store. Anything
// but kOk: trust none of the records and read the messages one by one. While a test
// has faults or tracing on it steps aside (kErrorCallFailed), so that they meet the
// calls they name.
HResult read_messages(MsgStore& store, const std::vector<std::string_view>& entry_ids,
                      std::vector<MessageRecord>& records);

HResult mapi_initialize();
void mapi_uninitialize();
HResult mapi_logon_ex(std::uint32_t flags, std::unique_ptr<Session>& session);

// Faults for tests: the named call answers `result` instead of doing its work, after
// `skip` calls that succeed, for `times` calls (-1: for ever). A fault with a tag
// applies only to property calls that name that tag. Every call is also counted.
enum class MapiCall {
    Initialize, Logon, GetMsgStoresTable, OpenMsgStore, GetProps, SetProps, GetIdsFromNames,
    OpenEntry, GetContentsTable, GetRowCount, SeekRow, QueryRows, GetRecipientTable,
    ModifyRecipients, CreateMessage, SubmitMessage, DeleteMessages, Count
};
struct MapiFault {
    MapiCall call = MapiCall::Initialize;
    HResult result = kErrorCallFailed;
    std::uint32_t tag = 0;
    int skip = 0;
    int times = -1;
};
void inject_mapi_fault(const MapiFault& fault);
// While on, every call is recorded with the property tags it names (in their order).
struct MapiTraceEntry {
    MapiCall call;
    std::vector<std::uint32_t> tags;
};
void set_mapi_trace(bool on);
std::vector<MapiTraceEntry> mapi_trace();
void clear_mapi_faults();
std::uint64_t mapi_call_count(MapiCall call);
void reset_mapi_call_counts();

}  // namespace device
