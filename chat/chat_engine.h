// The one object that holds the chat model: the chat list, kept in step with the
// phone's SMS store by a cheap polling pass, and the listeners told of every change.
//
// Its operations live in several files, one job each: chat_engine.cpp (life, list
// operations, listeners), update_chats.cpp (the reconcile pass), chat_cache.cpp (the
// cache file), engine_directory.cpp (the contact directory), backup.cpp (HTML backup
// and restore); other parts of the program add theirs the same way.
#pragma once

#include "chat/backup_document.h"
#include "chat/chat_keys.h"
#include "chat/contact_directory.h"
#include "chat/message.h"
#include "phone/contact_store.h"
#include "phone/sms_store.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

inline constexpr char16_t kThreadlyKey[] = u"HKEY_CURRENT_USER\\Software\\Orvano\\Threadly";

// Where the phone's messaging program looks whether another program shows new SMS.
inline constexpr char16_t kMachineInboxSettingsKey[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Inbox\\Settings";
// The phone's own notification options for incoming SMS.
inline constexpr char16_t kSmsNotificationClassKey[] =
    u"HKEY_CURRENT_USER\\ControlPanel\\Notifications\\{A877D65B-239C-47a7-9304-0D347F580408}";

// What the engine's owner asks of its construction.
struct EngineOptions {
    // The program text to start when an unread SMS arrives (a quoted path, a blank and
    // "message"). Set only by the program with screens: the engine then also takes over
    // the phone's own new-SMS handling ("SMSNoSentMsg", the notification options), and
    // with alerts off its destruction gives both back. Empty: none of this.
    std::u16string notification_program;
};

class ChatEngine : public ContactListener {
public:
    // Registers the one engine (a second is a fatal error), opens a store, reads
    // "Alerts", loads the cache (an unusable cache leaves the list empty) and marks
    // every folder unknown.
    ChatEngine() : ChatEngine(EngineOptions{}) {}
    explicit ChatEngine(const EngineOptions& options);
    virtual ~ChatEngine();
    ChatEngine(const ChatEngine&) = delete;
    ChatEngine& operator=(const ChatEngine&) = delete;

    // The engine, or null while none exists.
    static ChatEngine* instance();

    // ---- The model -----------------------------------------------------------------

    // Reconciles the chats with the store. notify: send ChatEvents; pump: let the
    // application's pump run between folders and after each message read. True when at
    // least one chat received a new message.
    bool update_chats(bool notify, bool pump);
    // Reads an unfilled message from the store and sets its date and time texts.
    bool read_message_if_needed(Message& message);
    // The same for many messages, read from the store together; read[i] is 1 when
    // messages[i] is filled now. Messages of one folder in id order read fastest.
    void read_messages_if_needed(const std::vector<Message*>& messages, std::vector<std::uint8_t>& read);
    // Deletes the message from its store folder and forgets that folder's count. The
    // caller erases it from its chat, saves the cache and sends MessageRemoved.
    void delete_message(const Message& message);
    // Takes the first chat whose key matches out of the list, saves the cache and
    // sends ChatRemoved.
    void remove_chat(const std::u16string& key);
    // Position of the first chat whose key matches, or chats.size().
    std::size_t find_chat(const std::u16string& key) const;
    void insert_chat_at_top(std::unique_ptr<Chat> chat);
    // Writes the sum of the chats' unread counts as "Unread".
    void save_unread_total();
    // Sends one SMS to the recipients on a fresh store and has the phone's messaging
    // program transmit it; the Outbox is rescanned at the next pass.
    bool send_sms(const std::vector<Correspondent>& recipients, const std::u16string& text);

    // ---- The cache file ("%app_path%/cache") ---------------------------------------

    void save_cache();
    // Appends the cached chats to the list; false (and a log line) when the file is
    // missing or unusable.
    bool load_cache();

    // ---- The contact directory (engine_directory.cpp) ------------------------------

    // Adds every contact of the phone, then rematch_chats. The directory is not
    // emptied first.
    void load_contacts();
    // Adds the contact's phone numbers; false (nothing added) when it has no display
    // name in the current name order.
    bool add_contact(const Contact& contact);
    // Names every chat after its directory entry, sending ChatChanged for each renamed
    // one; chats without an entry add their own.
    void rematch_chats();
    // Selects the entries matching the number (none for an empty number) and sorts.
    void select_matching(const std::u16string& number);
    void sort_directory(bool by_selection);
    std::vector<DirectoryEntry> selected_entries() const;
    // Position of the first entry whose key matches the entry's; the entry is appended
    // when there is none.
    std::size_t find_or_add_entry(const DirectoryEntry& entry);
    void clear_directory();
    // Re-reads "Sorting"; when it changed, the directory is loaded anew in the new
    // order (renaming the chats). True when it changed.
    bool refresh_name_order();

    // Contact changes from the engine's own store; calls from any other are ignored.
    void on_contact_added(ContactStore& source, const Contact& contact) override;
    void on_contacts_progress(ContactStore& source, std::int32_t index, std::int32_t count) override;
    void on_contact_changed(ContactStore& source, std::uint32_t oid) override;
    void on_contact_removed(ContactStore& source, std::uint32_t oid) override;

    ContactStore& contacts() { return *contacts_; }

    // ---- HTML backup and restore ------------------------------------------------------

    struct BackupOutcome {
        std::u16string path;            // where the backup was written (or was to be written)
        bool saved = false;             // the whole file reached the disk
        bool store_unreadable = false;  // nothing was written: the store could not be read
    };
    // Writes every chat to "Threadly backup.html" in the last backup location; older
    // copies elsewhere are deleted only once the new file is complete.
    BackupOutcome backup();
    // The existing backup file, or empty.
    std::u16string find_backup();
    struct RestoreOutcome {
        BackupReadResult read = BackupReadResult::NotLoaded;
        std::size_t messages = 0;  // message lines of the backup
        std::size_t restored = 0;  // of them now in the store (all or none)
    };
    // Replaces the store's messages by those of the backup, all at once: a file that
    // does not read whole as a backup, or a store that refuses any write, leaves the
    // store and the chats untouched and answers false.
    bool restore(const std::u16string& path, RestoreOutcome* outcome = nullptr);

    // ---- Listeners (never owned) ----------------------------------------------------

    void add_listener(ChatListener* listener);
    void remove_listener(ChatListener* listener);
    void send_event(std::int32_t kind, std::int32_t index, Chat* chat);

    // ---- The store ------------------------------------------------------------------

    SmsStore& store() { return *store_; }
    // Replaces the store by a newly opened one, closing the old one first.
    void reopen_store();
    // How stores are made (tests put a failing or counting store here); empty for the
    // phone's own.
    using StoreFactory = std::function<std::unique_ptr<SmsStore>()>;
    static void set_store_factory(StoreFactory factory);

    // ---- State ----------------------------------------------------------------------

    std::vector<std::unique_ptr<Chat>> chats;  // position 0 is the top of the list
    // Last known number of messages of each folder; -1 means unknown (rescan, and
    // reopen the store, at the next pass).
    std::array<std::int32_t, kFolderCount> folder_row_counts{-1, -1, -1, -1};
    // The folders' change stamps when they were last listed.
    std::array<std::int64_t, kFolderCount> folder_stamps{};
    // How many of a chat's newest messages a pass leaves filled (a screenful and more);
    // older ones are read again when something asks for them.
    static constexpr std::size_t kFilledPerChat = 32;
    // A pass that reads thousands of messages (a first start) leaves that many filled
    // only in the first chats of the list, and the last message in the others.
    static constexpr std::size_t kChatsFilledAfterBigPass = 16;
    // The last pass could not read the whole store (it could not be opened, or a
    // folder could not be counted or listed): what it could not read was left as it
    // was, and the next pass tries again.
    bool store_unreadable = false;
    // Newest unread Inbox message found by the last pass; taken by the controller.
    std::unique_ptr<Message> alert_message;
    bool alerts_enabled = true;
    std::u16string recipient_filter;  // number that preselects directory entries
    std::u16string pending_text;      // replaces the conversation editor's draft, once
    std::u16string pending_insert;    // appended to the conversation editor, once
    std::int32_t name_order = read_name_order();  // how contact names are composed
    ContactDirectory directory;
    // Runs the application's message pump during long passes; set by the shell.
    std::function<void()> pump_hook;
    // Shown each message a pass reads from the store while it is filled: a big pass
    // forgets most details again once the message is filed. threadly-engine sync prints
    // from here rather than read a million messages twice.
    std::function<void(const Message&)> read_hook;

private:
    void pump_if(bool pump);
    // The phases of update_chats (update_chats.cpp): the number of new ids found.
    std::size_t scan_folders(bool notify, bool pump, std::array<std::vector<entry_id>, kFolderCount>& new_ids);
    std::size_t reconcile_folder(int folder, std::vector<entry_id>& listed, std::vector<entry_id>& fresh, bool notify);
    // reconcile_folder's shortcut when the folder only gained messages; kNotOnlyArrivals
    // when that cannot be shown.
    static constexpr std::size_t kNotOnlyArrivals = SIZE_MAX;
    std::size_t only_arrivals(int folder, const std::vector<entry_id>& listed, std::vector<entry_id>& fresh);
    struct NewMessages;
    void read_new_messages(std::array<std::vector<entry_id>, kFolderCount>& new_ids, std::size_t new_total,
                           bool pump, NewMessages& out);
    bool file_new_messages(NewMessages& read, bool notify, bool pump);

    std::unique_ptr<SmsStore> store_;
    std::vector<ChatListener*> listeners_;
    bool registered_ = false;  // the notification was asked for at construction
    // Created and logged on with the engine; tells the engine of contact changes.
    std::unique_ptr<ContactStore> contacts_ = std::make_unique<ContactStore>(this);
};

// The global accessor: the engine, or null.
inline ChatEngine* chat_engine() { return ChatEngine::instance(); }

// The date and time texts of a message's time, as a conversation shows them.
void set_message_time_texts(Message& message);

}  // namespace threadly
