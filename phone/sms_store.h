// The program's only way into the phone's short messages: one session on the phone's
// message store, the SMS store found in it, and its folders. Cheap to throw away:
// callers make a new one whenever they want the store's current state.
#pragma once

#include "phone/message.h"
#include "device/message_store.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace threadly {

// Folders held by an SmsStore: the four of FolderIndex and the root of the message
// subtree (opened and held, used by no operation).
inline constexpr int kSmsStoreFolders = 5;
inline constexpr int kRootFolder = 4;

// Entry ids are fetched from a folder's contents table this many rows at a time.
inline constexpr std::int32_t kIdBatchRows = 1000;

inline constexpr char16_t kInboxSettingsKey[] = u"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Inbox\\Settings";

struct MapiSession {
    bool initialised = false;
    std::unique_ptr<device::Session> session;
    std::unique_ptr<device::MsgStore> store;
};

// The entry ids of one batch of rows, all in one buffer: the ids handed out are
// slices of it, so a batch costs one allocation instead of one per id.
struct IdBatch {
    struct Slice {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;  // 0: the row held no entry id
    };
    std::shared_ptr<const std::uint8_t[]> bytes;
    std::vector<Slice> slices;
};

struct MapiFolder {
    std::unique_ptr<device::Folder> folder;
    std::unique_ptr<IdBatch> rows;  // the last batch read, or none
    std::int32_t first = 0;         // position of rows[0]; meaningful while rows are held
};

// What tells whether a folder changed since it was last looked at: its number of
// messages and a stamp that grows with every message entering or leaving it.
struct FolderState {
    std::uint32_t count = 0;
    std::int64_t stamp = 0;
};

class SmsStore {
public:
    // Opens the session, finds the store whose display name contains "SMS" and opens
    // its folders. What cannot be opened stays empty and counts as an empty folder.
    SmsStore();
    virtual ~SmsStore();
    SmsStore(const SmsStore&) = delete;
    SmsStore& operator=(const SmsStore&) = delete;

    bool has_store() const { return session_.store != nullptr; }

    // Counting a folder (get_length, get_folder_state) drops the rows held from its last
    // listing, so that a listing after a count never serves ids from before a change.

    // Rows of the folder's contents table; 0 on any failure.
    virtual std::uint32_t get_length(int folder);
    // Count and change stamp in one query. A folder that could not be opened is empty;
    // false (and a zero state) when the store did not answer.
    virtual bool get_folder_state(int folder, FolderState& state);
    // Entry id of the message at a 0-based position; empty on any failure. Rows are
    // fetched kIdBatchRows at a time and served from the last batch.
    virtual entry_id get_id(int folder, std::int32_t position);
    // Fills flags, text, time, sender or recipients and report_kind from the store.
    virtual bool read_sms(Message& message);
    // Reads each message as read_sms would, many at a time: the phone's store reads
    // them together. read[i] is 1 when messages[i] was read. Messages of one folder in
    // id order read fastest. What cannot be read together is read with read_sms, with
    // its log lines.
    void read_sms_list(const std::vector<Message*>& messages, std::vector<std::uint8_t>& read);
    virtual bool set_sms_read(const Message& message, bool read);
    virtual bool delete_sms(const Message& message);
    // Deletes the messages of one folder in one call; each id once, however often it
    // is listed (a message sent to several numbers sits in several chats).
    virtual bool delete_sms_list(int folder, const std::vector<entry_id>& ids);

    // Creates a message in the folder with recipients and properties; the output holds
    // the created message even when a later step failed.
    virtual bool create_message(int folder, const Message& message, std::unique_ptr<device::Message>& output);
    virtual bool create_sms(int folder, const Message& message);
    // One message to every recipient, created in the Outbox and submitted.
    virtual bool send_sms(const std::vector<Correspondent>& recipients, const std::u16string& text);

    // Every write from begin_batch to commit_batch reaches the store as one: all of it
    // or, when a write or the commit fails or cancel_batch is called, none of it.
    virtual bool begin_batch();
    virtual bool commit_batch();
    virtual void cancel_batch();

private:
    device::Folder* folder_slot(int folder);
    void forget_rows(int folder);
    std::unique_ptr<device::Message> open_message(const entry_id& id);
    // read_sms's two halves: the message's own properties in one call (nothing when
    // that call fails as a whole), and the recipient rows.
    std::optional<bool> read_header(device::Message& object, Message& message);
    bool read_recipients(device::Message& object, Message& message);

    MapiSession session_;
    std::array<MapiFolder, kSmsStoreFolders> folders_;
    std::unique_ptr<device::StoreBatch> batch_;
    std::vector<device::PropValue> state_values_;  // get_folder_state's, reused
    device::RowSet id_rows_;                       // get_id's, reused
};

// Property readers of an open object. Texts lose every carriage return; times come
// back converted from UTC to local time.
bool get_text_tag(device::PropObject& object, std::uint32_t tag, std::u16string& output);
bool get_time_tag(device::PropObject& object, std::uint32_t tag, FileTime& output);
bool get_message_flags(device::PropObject& object, std::uint32_t& flags);

// The message class written for a report kind.
std::u16string message_class_for(std::int32_t report_kind);

}  // namespace threadly
