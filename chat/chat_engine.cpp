/*
 * Holds the one chat engine and its plain operations: construction registers the engine globally,
 * opens a store through a replaceable factory, claims the phone's new-SMS handling when asked, and
 * loads the cache; the destructor hands the notification back and unregisters. Messages are filled
 * from the store on demand, one at a time or in a batch, and get their date and time texts from a
 * per-thread memo. Listeners are told of list changes through send_event, which works on a copy so
 * a listener may remove itself while being told.
 */
#include "chat/chat_engine.h"

#include "platform/app_notification.h"
#include "platform/log.h"
#include "platform/programs.h"
#include "platform/registry.h"
#include "platform/time.h"

#include <algorithm>
#include <unordered_map>

namespace threadly {
namespace {

// Set by the constructor and cleared by the destructor of that same engine; instance() returns it.
ChatEngine* g_engine = nullptr;

// A function-local static, so it exists before any engine does and set_store_factory may be called
// first.
ChatEngine::StoreFactory& store_factory() {
    static ChatEngine::StoreFactory factory;
    return factory;
}

std::unique_ptr<SmsStore> open_store() {
    // An empty factory means the phone's own SmsStore.
    if (store_factory()) return store_factory()();
    return std::make_unique<SmsStore>();
}


// Formatting a date through the locale is costly and a store holds many messages of
// the same day and minute: the texts are kept per day and per minute of the day (a
// time text shows the time of day only, and local times are formatted zone-free).
struct TimeTextMemo {
    std::unordered_map<std::int64_t, std::u16string> dates;
    std::unordered_map<std::int64_t, std::u16string> times;
};

const std::u16string& memo_text(std::unordered_map<std::int64_t, std::u16string>& memo, std::int64_t slot,
                                FileTime time, bool date) {
    // Past 20000 entries the memo starts over, which bounds its memory; the returned reference
    // lives only until that clear, and set_message_time_texts copies it at once.
    if (memo.size() > 20000) memo.clear();
    auto [it, added] = memo.try_emplace(slot);
    if (added) it->second = date ? format_date(time, DateFormat::LongDate) : format_time(time, false);
    return it->second;
}

}  // namespace

void set_message_time_texts(Message& message) {
    // Each thread has its own memo, so no locking is needed.
    static thread_local TimeTextMemo memo;
    const auto units = static_cast<std::int64_t>(message.time);
    // Integer division rounds toward zero, so a negative time would not land in its own day or
    // minute slot; such times are formatted every time.
    if (units < 0) {
        message.details().date_text = format_date(message.time, DateFormat::LongDate);
        message.details().time_text = format_time(message.time, false);
        return;
    }
    const std::int64_t minute = units / kFileTimeUnitsPerMinute;
    const std::int64_t day = units / kFileTimeUnitsPerDay;
    // Every message of one minute is formatted at the minute's start and shares one text. For
    // example, 3 days, 5 minutes and 10 seconds gives day 3, minute 4325 and time slot 4325 % 1440
    // = 5.
    const FileTime minute_start = static_cast<FileTime>(minute * kFileTimeUnitsPerMinute);
    message.details().date_text = memo_text(memo.dates, day, minute_start, true);
    message.details().time_text = memo_text(memo.times, minute % 1440, minute_start, false);
}

ChatEngine::ChatEngine(const EngineOptions& options) {
    if (g_engine) gluck(u"Singleton is already instantiated", u"Singleton::Singleton()");
    g_engine = this;
    store_ = open_store();
    if (!options.notification_program.empty()) {
        // The program shows its own alert: the phone's messaging program keeps quiet.
        reg_write_dword(kMachineInboxSettingsKey, u"SMSNoSentMsg", 1);
        std::uint32_t sms_options = 0;
        reg_read_dword(kSmsNotificationClassKey, u"Options", sms_options);
        // Only bit 0x8 is cleared; the other option bits stay as read.
        reg_write_dword(kSmsNotificationClassKey, u"Options", sms_options & ~0x8u);
        // Tells the destructor there is something to give back.
        registered_ = true;
        set_app_notification(kMessageNotificationName, options.notification_program);
    }
    std::uint32_t alerts = 1;
    // A missing "Alerts" value leaves alerts on.
    if (reg_read_dword(kThreadlyKey, u"Alerts", alerts)) alerts_enabled = alerts != 0;
    if (!load_cache()) {
        log() << u"load_cache failed\n";
        // A failed load may already have appended the chats read before the failure, so the list
        // is emptied.
        chats.clear();
    }
    // Unknown counts make the first update_chats pass rescan every folder.
    folder_row_counts.fill(-1);
}

ChatEngine::~ChatEngine() {
    // With alerts on, the registration outlives the program: the phone starts it when an
    // SMS arrives.
    if (registered_ && !alerts_enabled) {
        stop_app_notification(kMessageNotificationName);
        reg_delete_value(kMachineInboxSettingsKey, u"SMSNoSentMsg");
    }
    chats.clear();
    alert_message.reset();
    store_.reset();
    // Only the registered engine clears the global.
    if (g_engine == this) g_engine = nullptr;
}

ChatEngine* ChatEngine::instance() { return g_engine; }

void ChatEngine::set_store_factory(StoreFactory factory) { store_factory() = std::move(factory); }

void ChatEngine::reopen_store() {
    store_.reset();
    store_ = open_store();
}

void ChatEngine::pump_if(bool pump) {
    if (pump && pump_hook) pump_hook();
}

void ChatEngine::add_listener(ChatListener* listener) {
    // Null and duplicates are ignored, so each listener is told once per event.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void ChatEngine::remove_listener(ChatListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void ChatEngine::send_event(std::int32_t kind, std::int32_t index, Chat* chat) {
    const ChatEvent event{kind, index, chat};
    // A listener may leave while it is told; the others are told all the same.
    const std::vector<ChatListener*> listeners = listeners_;
    for (ChatListener* listener : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->on_chat_event(event);
}

bool ChatEngine::read_message_if_needed(Message& message) {
    // A message without an id has no store entry to read.
    if (message.id.empty()) return false;
    if (message.filled()) return true;
    // A read that succeeds but leaves the message unfilled counts as a failure.
    if (!store_->read_sms(message) || !message.filled()) return false;
    set_message_time_texts(message);
    return true;
}

// positions maps each unfilled message back to its index in messages. For example, messages of
// [filled, no id, unfilled] gives read [1, 0, 0], unfilled [m2], positions [2]; if the store fills
// m2, read becomes [1, 0, 1].
void ChatEngine::read_messages_if_needed(const std::vector<Message*>& messages, std::vector<std::uint8_t>& read) {
    read.assign(messages.size(), 0);
    std::vector<Message*> unfilled;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i]->id.empty()) continue;
        if (messages[i]->filled()) {
            read[i] = 1;
            continue;
        }
        unfilled.push_back(messages[i]);
        positions.push_back(i);
    }
    if (unfilled.empty()) return;
    std::vector<std::uint8_t> unfilled_read;
    store_->read_sms_list(unfilled, unfilled_read);
    for (std::size_t k = 0; k < unfilled.size(); ++k) {
        if (!unfilled_read[k] || !unfilled[k]->filled()) continue;
        set_message_time_texts(*unfilled[k]);
        read[positions[k]] = 1;
    }
}

void ChatEngine::delete_message(const Message& message) {
    store_->delete_sms(message);
    // Folders outside 0 to kFolderCount - 1 are left alone; -1 makes the next pass recount this
    // folder.
    if (message.folder >= 0 && message.folder < kFolderCount) folder_row_counts[static_cast<std::size_t>(message.folder)] = -1;
}

void ChatEngine::remove_chat(const std::u16string& key) {
    const std::size_t position = find_chat(key);
    if (position == chats.size()) return;
    chats.erase(chats.begin() + static_cast<long>(position));
    save_cache();
    // The chat is already destroyed, so the event carries only its old position.
    send_event(ChatRemoved, static_cast<std::int32_t>(position), nullptr);
}

std::size_t ChatEngine::find_chat(const std::u16string& key) const {
    // A linear search using the tail match of keys_match, not string equality.
    for (std::size_t i = 0; i < chats.size(); ++i)
        if (keys_match(chats[i]->key, key)) return i;
    return chats.size();
}

void ChatEngine::insert_chat_at_top(std::unique_ptr<Chat> chat) {
    // Null is ignored; nothing is saved and no event is sent.
    if (chat) chats.insert(chats.begin(), std::move(chat));
}

void ChatEngine::save_unread_total() {
    std::uint32_t total = 0;
    // Negative unread counts add nothing.
    for (const auto& chat : chats) total += static_cast<std::uint32_t>(std::max(0, chat->unread_count));
    reg_write_dword(kThreadlyKey, u"Unread", total);
}

bool ChatEngine::send_sms(const std::vector<Correspondent>& recipients, const std::u16string& text) {
    log() << u"send sms recipients:" << static_cast<int>(recipients.size()) << u" body:" << text << u"\n";
    reopen_store();
    const bool sent = store_->send_sms(recipients, text);
    if (sent) {
        // Only a successful send forgets the Outbox count and starts the messaging program.
        folder_row_counts[Outbox] = -1;
        execute_file(u"%windows%/tmail.exe", u"-RunInBKG");
    }
    log() << u"after send\n";
    return sent;
}

}  // namespace threadly
