/*
 * Opens the phone's SMS message store through a MAPI session and reads, marks, lists and deletes
 * the messages in its folders. The constructor logs on, takes the first store whose display name
 * contains "SMS", and opens each folder from the entry-id property the store gives for it; the
 * destructor releases all of this in reverse order and logs off. get_id keeps one batch of entry
 * ids per folder, and get_length, get_folder_state and the batch calls drop that batch.
 * read_sms_list reads many messages in one store call and falls back to read_sms for each message
 * it could not take; read_sms itself tries one multi-property call (read_header) before reading
 * properties one at a time.
 */
#include "phone/sms_store.h"

#include <optional>

#include "platform/log.h"
#include "platform/time.h"

#include <algorithm>
#include <cstring>

namespace threadly {
namespace {

// The store properties giving the folders' entry ids, by folder index.
constexpr std::uint32_t kFolderProperties[kSmsStoreFolders] = {
    device::kPrCeIpmInboxEntryId,   // Inbox
    device::kPrIpmSentMailEntryId,  // Sent items
    device::kPrCeIpmDraftsEntryId,  // Drafts
    device::kPrIpmOutboxEntryId,    // Outbox
    device::kPrIpmSubtreeEntryId,   // root of the message subtree
};

// One property of an open object; false when the call failed, nothing came back or
// the value is an error.
// A pass reads several properties of each of thousands of messages: the tag list and
// the values' room are kept between calls rather than made for each.
bool read_property(device::PropObject& object, std::uint32_t tag, device::PropValue& value, device::HResult& result) {
    // Each thread keeps its own tag list and value room, so calls on different threads do not
    // share them; the value taken out is moved, and the next get_props refills the vector.
    static thread_local std::vector<std::uint32_t> tags(1);
    static thread_local std::vector<device::PropValue> values;
    tags[0] = tag;
    result = object.get_props(tags, device::kMapiUnicode, values);
    // All three failures collapse to false, while result still carries the call's code so that the
    // caller can log it.
    if (result != device::kOk || values.empty() || values.front().is_error()) return false;
    value = std::move(values.front());
    return true;
}

// Drops every '\r', so "a\r\nb" becomes "a\nb".
std::u16string without_carriage_returns(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text)
        if (c != u'\r') out += c;
    return out;
}

// Tags are logged as signed numbers, so a tag with its top bit set prints as negative.
std::int32_t as_signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Packs the entry ids of a row set into one shared buffer. A first pass sums their lengths and a
// second copies each id and records its offset and length in the slice of the same row index. A
// row without an entry id keeps a zero-length slice, which get_id answers as an empty id. Example:
// ids of 10, none and 12 bytes give slices {0,10}, {0,0}, {10,12} over 22 bytes.
std::unique_ptr<IdBatch> batch_of(const device::RowSet& rows) {
    auto batch = std::make_unique<IdBatch>();
    batch->slices.resize(rows.size());
    auto has_id = [](const device::PropRow& row) { return !row.empty() && row.front().tag == device::kPrEntryId; };
    std::size_t total = 0;
    for (const device::PropRow& row : rows)
        if (has_id(row)) total += row.front().bytes.size();
    // At least one byte, so a batch whose rows all lack an id still gets a buffer.
    std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[total > 0 ? total : 1]);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!has_id(rows[i])) continue;
        const std::string& id = rows[i].front().bytes;
        std::memcpy(bytes.get() + offset, id.data(), id.size());
        batch->slices[i] = {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(id.size())};
        offset += id.size();
    }
    batch->bytes = std::move(bytes);
    return batch;
}

}  // namespace

// On failure the tag is logged and output keeps its previous value.
bool get_text_tag(device::PropObject& object, std::uint32_t tag, std::u16string& output) {
    device::PropValue value;
    device::HResult result = 0;
    if (!read_property(object, tag, value, result)) {
        log() << u"error in get_text_tag " << as_signed(tag) << u"\n";
        return false;
    }
    // Most texts hold no carriage return: they are taken as they are, without a copy.
    if (value.text.find(u'\r') == std::u16string::npos)
        output = std::move(value.text);
    else
        output = without_carriage_returns(value.text);
    return true;
}

bool get_time_tag(device::PropObject& object, std::uint32_t tag, FileTime& output) {
    device::PropValue value;
    device::HResult result = 0;
    if (!read_property(object, tag, value, result)) {
        log() << u"error in get_time_tag " << as_signed(tag) << u"\n";
        return false;
    }
    // The store keeps UTC; the program keeps local times.
    output = utc_to_local(value.number);
    return true;
}

bool get_message_flags(device::PropObject& object, std::uint32_t& flags) {
    device::PropValue value;
    device::HResult result = 0;
    if (!read_property(object, device::kPrMessageFlags, value, result)) {
        log() << u"error PR_MESSAGE_FLAGS, code" << static_cast<int>(result) << u"\n";
        return false;
    }
    flags = static_cast<std::uint32_t>(value.number);
    return true;
}

SmsStore::SmsStore() {
    // The session and the store whose display name contains "SMS".
    if (device::mapi_initialize() == device::kOk)
        session_.initialised = true;
    else
        log() << u"MAPIInitialize failed\n";
    // Logon is tried even after a failed initialisation, but the store search below needs both to
    // have succeeded.
    if (device::mapi_logon_ex(0, session_.session) != device::kOk || !session_.session) {
        session_.session.reset();
        log() << u"MAPILogonEx failed";
    }
    if (session_.initialised && session_.session) {
        std::unique_ptr<device::Table> stores;
        if (session_.session->get_msg_stores_table(0, stores) != device::kOk || !stores) {
            log() << u"GetMsgStoresTable failed\n";
        } else {
            // Store rows are read one at a time until a store qualifies or the table runs out. A
            // row without an entry id, a store that will not open or one without a display name is
            // skipped and the next row is read.
            while (!session_.store) {
                device::RowSet rows;
                if (stores->query_rows(1, 0, rows) != device::kOk || rows.empty()) {
                    log() << u"SMS store not found\n";
                    break;
                }
                const device::PropRow& row = rows.front();
                if (row.empty() || row.front().tag != device::kPrEntryId) {
                    log() << u"QueryRows failed\n";
                    continue;
                }
                std::unique_ptr<device::MsgStore> candidate;
                if (session_.session->open_msg_store(row.front().bytes, 0, candidate) != device::kOk || !candidate) {
                    log() << u"OpenMsgStore failed\n";
                    continue;
                }
                std::vector<device::PropValue> name;
                if (candidate->get_props({device::kPrDisplayName}, device::kMapiUnicode, name) != device::kOk ||
                    name.empty() || name.front().tag != device::kPrDisplayName) {
                    log() << u"Unable to get DISPLAY_NAME\n";
                    continue;
                }
                if (name.front().text.find(u"SMS") != std::u16string::npos) session_.store = std::move(candidate);
            }
        }
    }

    // The folders, in index order.
    for (int i = 0; i < kSmsStoreFolders && session_.store; ++i) {
        std::vector<device::PropValue> values;
        const std::uint32_t tag = kFolderProperties[i];
        if (session_.store->get_props({tag}, device::kMapiUnicode, values) != device::kOk || values.empty() ||
            values.front().tag != tag) {
            log() << u"Unable to GetProps\n";
            continue;
        }
        // Cleared before opening, so that a failed open leaves the slot null and not half-set.
        folders_[static_cast<std::size_t>(i)].folder.reset();
        if (session_.store->open_entry(values.front().bytes, device::kMapiModify,
                                       folders_[static_cast<std::size_t>(i)].folder) != device::kOk) {
            folders_[static_cast<std::size_t>(i)].folder.reset();
            log() << u"Unable to OpenEntry\n";
        }
    }
}

// Teardown runs in the reverse of construction: batch, then each folder's cached rows and folder
// from the last index down, then store, logoff and uninitialise, each only if it was set up.
SmsStore::~SmsStore() {
    batch_.reset();
    for (int i = kSmsStoreFolders - 1; i >= 0; --i) {
        folders_[static_cast<std::size_t>(i)].rows.reset();
        folders_[static_cast<std::size_t>(i)].folder.reset();
    }
    session_.store.reset();
    if (session_.session) session_.session->logoff(0);
    session_.session.reset();
    if (session_.initialised) device::mapi_uninitialize();
}

// Only the kFolderCount scanned folders are handed out; any other index, including slots beyond
// them in folders_, answers null.
device::Folder* SmsStore::folder_slot(int folder) {
    if (folder < 0 || folder >= kFolderCount) return nullptr;
    return folders_[static_cast<std::size_t>(folder)].folder.get();
}

void SmsStore::forget_rows(int folder) {
    // The rows held from an earlier listing may describe contents that have changed
    // since: whoever counts a folder lists it afresh.
    folders_[static_cast<std::size_t>(folder)].rows.reset();
}

// A missing folder or a failed call answers 0, the same as an empty folder.
std::uint32_t SmsStore::get_length(int folder) {
    device::Folder* slot = folder_slot(folder);
    if (!slot) return 0;
    forget_rows(folder);
    std::unique_ptr<device::Table> table;
    if (slot->get_contents_table(0, table) != device::kOk || !table) {
        log() << u"GetContentsTable in get_length failed\n";
        return 0;
    }
    std::uint32_t count = 0;
    if (table->get_row_count(0, count) != device::kOk) {
        log() << u"GetRowCount failed\n";
        return 0;
    }
    return count;
}

// The state is zeroed first, so it reads as empty after a failure too.
bool SmsStore::get_folder_state(int folder, FolderState& state) {
    state = {};
    // A folder that could not be opened counts as empty.
    device::Folder* slot = folder_slot(folder);
    if (!slot) return true;
    forget_rows(folder);
    // Asked for every folder once a second: the tags and the values' room are kept, so
    // that asking allocates nothing.
    static const std::vector<std::uint32_t> kStateTags = {device::kPrContentCount, device::kPrFolderChangeStamp};
    std::vector<device::PropValue>& values = state_values_;
    if (slot->get_props(kStateTags, device::kMapiUnicode, values) != device::kOk || values.size() != 2) {
        log() << u"GetProps in get_folder_state failed\n";
        return false;
    }
    // A negative count from the store is clamped to 0.
    state.count = static_cast<std::uint32_t>(std::max<std::int64_t>(0, values[0].number));
    state.stamp = values[1].number;
    return true;
}

// Answers from the folder's cached batch when position falls within it; otherwise it opens a fresh
// contents table, seeks to position, reads up to kIdBatchRows rows and caches them as a batch
// starting at position. Example: after a batch read at 100 that holds 50 rows, positions 100 to
// 149 cost no store call, while 150 or 99 reads a new batch starting there.
entry_id SmsStore::get_id(int folder, std::int32_t position) {
    device::Folder* slot = folder_slot(folder);
    if (!slot) return {};
    MapiFolder& f = folders_[static_cast<std::size_t>(folder)];
    auto id_at = [&f](std::int32_t at) -> entry_id {
        const IdBatch::Slice& slice = f.rows->slices[static_cast<std::size_t>(at - f.first)];
        if (slice.length == 0) return {};
        return entry_id(f.rows->bytes, slice.offset, slice.length);
    };
    // The difference is taken in 64 bits, so a position far from first cannot overflow.
    if (f.rows && position >= f.first &&
        static_cast<std::int64_t>(position) - f.first < static_cast<std::int64_t>(f.rows->slices.size()))
        return id_at(position);
    std::unique_ptr<device::Table> table;
    if (slot->get_contents_table(0, table) != device::kOk || !table) {
        log() << u"GetContentsTable in get_id failed\n";
        return {};
    }
    if (table->seek_row(device::kBookmarkBeginning, position, nullptr) != device::kOk) {
        log() << u"SeekRow failed\n";
        return {};
    }
    // The old batch is dropped before the query, so a failed query leaves no batch that claims to
    // start at position.
    f.first = position;
    f.rows.reset();
    device::RowSet& rows = id_rows_;  // refilled in place batch after batch
    if (table->query_rows(kIdBatchRows, 0, rows) != device::kOk || rows.empty()) {
        log() << u"QueryRows failed\n";
        return {};
    }
    f.rows = batch_of(rows);
    // Here position equals first, so the slice read is the batch's first, which exists because
    // rows is not empty.
    return id_at(position);
}

// Null without a store or when opening fails; the id goes to the store as its raw bytes.
std::unique_ptr<device::Message> SmsStore::open_message(const entry_id& id) {
    if (!session_.store) return nullptr;
    std::unique_ptr<device::Message> message;
    const std::string_view bytes(reinterpret_cast<const char*>(id.data()), id.size());
    if (session_.store->open_entry(bytes, 0, message) != device::kOk || !message) {
        log() << u"Unable to open the message\n";
        return nullptr;
    }
    return message;
}

namespace {

// The message's own properties that read_sms takes, asked for in one call.
enum HeaderSlot { FlagsSlot, SubjectSlot, DeliverySlot, ModifiedSlot, SenderNameSlot, SenderAddressSlot, ClassSlot };
// The order must match HeaderSlot, since read_header indexes the values by slot.
const std::vector<std::uint32_t>& header_tags() {
    static const std::vector<std::uint32_t> tags = {
        device::kPrMessageFlags, device::kPrSubject,           device::kPrMessageDeliveryTime,
        device::kPrLastModificationTime, device::kPrSenderName, device::kPrSenderEmailAddress,
        device::kPrMessageClass};
    return tags;
}

void take_text(device::PropValue& value, std::u16string& output) {
    // Most texts hold no carriage return: they are taken as they are, without a copy.
    if (value.text.find(u'\r') == std::u16string::npos)
        output = std::move(value.text);
    else
        output = without_carriage_returns(value.text);
}

}  // namespace

// Reads flags, text, time, sender and class in one call, with the rules of the
// property-by-property reading below: a missing delivery time falls back to the
// modification time, a missing class is an ordinary SMS. Reading a million messages,
// one call instead of seven is most of the cost of a message. A call that fails as a
// whole (not one property missing) answers nothing, and the caller reads the
// properties one by one, as before.
std::optional<bool> SmsStore::read_header(device::Message& object, Message& message) {
    static thread_local std::vector<device::PropValue> values;
    const device::HResult result = object.get_props(header_tags(), device::kMapiUnicode, values);
    // A warning that errors were returned means some properties came back as error values, and
    // each slot is checked below. Any other failure, or a count that does not match, answers
    // nullopt, so that read_sms reads the properties one by one.
    if ((result != device::kOk && result != device::kWarnErrorsReturned) || values.size() != header_tags().size())
        return std::nullopt;
    auto missing = [&](HeaderSlot slot) { return values[slot].is_error(); };
    auto fail = [&](HeaderSlot slot) {
        const bool time = slot == DeliverySlot || slot == ModifiedSlot;
        log() << (time ? u"error in get_time_tag " : u"error in get_text_tag ") << as_signed(header_tags()[slot]) << u"\n";
        return false;
    };
    // Flags are written first and then text and time, so a later failure can leave the message
    // partly updated.
    if (missing(FlagsSlot)) {
        log() << u"error PR_MESSAGE_FLAGS, code" << static_cast<int>(result) << u"\n";
        return false;
    }
    message.flags = static_cast<std::uint32_t>(values[FlagsSlot].number);
    if (missing(SubjectSlot)) return fail(SubjectSlot);
    take_text(values[SubjectSlot], message.details().text);
    // The delivery time is preferred; when both are missing, the failure names the modification
    // time.
    const HeaderSlot time = missing(DeliverySlot) ? ModifiedSlot : DeliverySlot;
    if (missing(time)) return fail(time);
    message.time = utc_to_local(values[time].number);
    // A sender is required only for incoming messages; read_sms reads the recipients of outgoing
    // ones.
    if (!(message.flags & kMessageFlagFromMe)) {
        if (missing(SenderNameSlot)) return fail(SenderNameSlot);
        if (missing(SenderAddressSlot)) return fail(SenderAddressSlot);
        take_text(values[SenderNameSlot], message.details().sender.name);
        take_text(values[SenderAddressSlot], message.details().sender.address);
    }
    // A missing class or any other class leaves report_kind as it was.
    if (!missing(ClassSlot)) {
        const std::u16string& message_class = values[ClassSlot].text;
        if (message_class == u"REPORT.IPM.SMStext.DR")
            message.report_kind = DeliveryReport;
        else if (message_class == u"REPORT.IPM.SMStext.NDR")
            message.report_kind = NonDeliveryReport;
    }
    return true;
}

namespace {

// The text is moved out unless it holds a '\r'; an absent text gives an empty string.
std::u16string record_text(std::optional<std::u16string>& text) {
    if (!text) return {};
    if (text->find(u'\r') == std::u16string::npos) return std::move(*text);
    return without_carriage_returns(*text);
}

// A message from what the store read together, by read_header's rules and then the
// recipients' (read_recipients). False when read_header would have failed: the
// message is left as it was.
bool take_record(device::MessageRecord& record, Message& message) {
    // An absent flags value counts as not from me here, but the check below rejects it anyway.
    const bool from_me = record.flags && (*record.flags & kMessageFlagFromMe);
    const std::optional<std::int64_t>& time = record.delivery_time ? record.delivery_time : record.modification_time;
    // Every requirement is checked before anything is written, so a rejected record leaves the
    // message unchanged.
    if (!record.found || !record.flags || !record.subject || !time) return false;
    if (!from_me && (!record.sender_name || !record.sender_address)) return false;
    message.flags = static_cast<std::uint32_t>(*record.flags);
    message.time = utc_to_local(*time);
    MessageDetails& details = message.details();
    details.text = record_text(record.subject);
    if (!from_me) {
        details.sender.name = record_text(record.sender_name);
        details.sender.address = record_text(record.sender_address);
    }
    if (record.message_class == u"REPORT.IPM.SMStext.DR")
        message.report_kind = DeliveryReport;
    else if (record.message_class == u"REPORT.IPM.SMStext.NDR")
        message.report_kind = NonDeliveryReport;
    if (!from_me) return true;
    // Recipients end at the first row with neither name nor address, as in read_recipients.
    for (device::MessageRecord::Recipient& row : record.recipients) {
        Correspondent recipient{row.name.value_or(u""), row.address.value_or(u"")};
        if (recipient.name.empty() && recipient.address.empty()) break;
        details.recipients.push_back(std::move(recipient));
    }
    return true;
}

}  // namespace

// read gets 1 or 0 per message, in the order of messages. One store call reads all ids, and its
// records are taken to match the ids by index. Each message whose record was rejected, or all of
// them when the bulk call fails or there is no store, is then read alone by read_sms.
void SmsStore::read_sms_list(const std::vector<Message*>& messages, std::vector<std::uint8_t>& read) {
    read.assign(messages.size(), 0);
    if (session_.store) {
        std::vector<std::string_view> ids;
        ids.reserve(messages.size());
        for (const Message* message : messages)
            ids.emplace_back(reinterpret_cast<const char*>(message->id.data()), message->id.size());
        std::vector<device::MessageRecord> records;
        if (device::read_messages(*session_.store, ids, records) == device::kOk)
            for (std::size_t i = 0; i < messages.size(); ++i) read[i] = take_record(records[i], *messages[i]);
    }
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (!read[i]) read[i] = read_sms(*messages[i]);
}

bool SmsStore::read_sms(Message& message) {
    std::unique_ptr<device::Message> object = open_message(message.id);
    if (!object) {
        log() << u"No message in read_sms\n";
        return false;
    }
    // Three outcomes: nullopt falls through to property-by-property reading, false fails, and true
    // finishes with the recipients of an outgoing message.
    if (const std::optional<bool> header = read_header(*object, message)) {
        if (!*header) return false;
        if (message.flags & kMessageFlagFromMe) return read_recipients(*object, message);
        return true;
    }
    if (!get_message_flags(*object, message.flags)) return false;
    if (!get_text_tag(*object, device::kPrSubject, message.details().text)) return false;
    // The modification time is read only when the delivery time fails.
    if (!get_time_tag(*object, device::kPrMessageDeliveryTime, message.time) &&
        !get_time_tag(*object, device::kPrLastModificationTime, message.time))
        return false;
    if (!(message.flags & kMessageFlagFromMe)) {
        if (!get_text_tag(*object, device::kPrSenderName, message.details().sender.name) ||
            !get_text_tag(*object, device::kPrSenderEmailAddress, message.details().sender.address))
            return false;
    } else if (!read_recipients(*object, message)) {
        return false;
    }
    // The class is optional: failing to read it is logged but does not fail the message.
    std::u16string message_class;
    if (get_text_tag(*object, device::kPrMessageClass, message_class)) {
        if (message_class == u"REPORT.IPM.SMStext.DR")
            message.report_kind = DeliveryReport;
        else if (message_class == u"REPORT.IPM.SMStext.NDR")
            message.report_kind = NonDeliveryReport;
    }
    return true;
}

// Rows are read one at a time until the table ends or a row has neither a name nor an address.
// They are appended to the recipients already held, and once the table is open this always answers
// true.
bool SmsStore::read_recipients(device::Message& object, Message& message) {
    std::unique_ptr<device::Table> recipients;
    if (object.get_recipient_table(0, recipients) != device::kOk || !recipients) {
        log() << u"Unable to GetRecipientTable\n";
        return false;
    }
    for (;;) {
        device::RowSet rows;
        if (recipients->query_rows(1, 0, rows) != device::kOk || rows.empty()) break;
        Correspondent recipient;
        for (const device::PropValue& value : rows.front()) {
            if (value.tag == device::kPrDisplayName) recipient.name = value.text;
            if (value.tag == device::kPrEmailAddress) recipient.address = value.text;
        }
        if (recipient.name.empty() && recipient.address.empty()) break;
        message.details().recipients.push_back(std::move(recipient));
    }
    return true;
}

// The current flags are read from the store, not taken from message.flags. Nothing is written when
// the read bit already matches; otherwise XOR flips only that bit, so flags 0 with read true
// become kMessageFlagRead.
bool SmsStore::set_sms_read(const Message& message, bool read) {
    std::unique_ptr<device::Message> object = open_message(message.id);
    if (!object) {
        log() << u"No message in set_sms_read\n";
        return false;
    }
    std::uint32_t flags = 0;
    if (!get_message_flags(*object, flags)) return false;
    if (((flags & kMessageFlagRead) != 0) == read) return true;
    const device::HResult result =
        object->set_props({device::PropValue::of_number(device::kPrMessageFlags, flags ^ kMessageFlagRead)});
    if (result != device::kOk) {
        log() << u"Unable to set read, code:" << static_cast<int>(result) << u"\n";
        return false;
    }
    return true;
}

// Any batch already open is released first; batch_ stays null when the new batch is not ok.
bool SmsStore::begin_batch() {
    batch_.reset();
    auto batch = std::make_unique<device::StoreBatch>();
    if (!batch->ok()) {
        log() << u"begin_batch failed\n";
        return false;
    }
    batch_ = std::move(batch);
    return true;
}

// False without an open batch. The batch is released whether or not it committed, and each
// folder's cached ids are forgotten.
bool SmsStore::commit_batch() {
    if (!batch_) return false;
    const bool committed = batch_->commit();
    batch_.reset();
    // What was listed inside the batch may be gone if it rolled back.
    for (int f = 0; f < kFolderCount; ++f) forget_rows(f);
    if (!committed) log() << u"commit_batch failed\n";
    return committed;
}

// Cancelling releases the batch without committing it and forgets the cached ids as commit does.
void SmsStore::cancel_batch() {
    batch_.reset();
    for (int f = 0; f < kFolderCount; ++f) forget_rows(f);
}

// The folder comes from message.folder, so a message with a wrong folder fails here.
bool SmsStore::delete_sms(const Message& message) {
    device::Folder* slot = folder_slot(message.folder);
    const std::string bytes(reinterpret_cast<const char*>(message.id.data()), message.id.size());
    if (!slot || slot->delete_messages({bytes}, 0) != device::kOk) {
        log() << u"DeleteMessages failed\n";
        return false;
    }
    return true;
}

// Duplicate ids are removed through entry_id's order (shorter first, then bytewise), so ids A, B,
// A are passed as A, B in one call.
bool SmsStore::delete_sms_list(int folder, const std::vector<entry_id>& ids) {
    device::Folder* slot = folder_slot(folder);
    std::vector<entry_id> unique = ids;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    std::vector<std::string> list;
    list.reserve(unique.size());
    for (const entry_id& id : unique) list.emplace_back(reinterpret_cast<const char*>(id.data()), id.size());
    if (!slot || slot->delete_messages(list, 0) != device::kOk) {
        log() << u"DeleteMessages failed\n";
        return false;
    }
    return true;
}

}  // namespace threadly
