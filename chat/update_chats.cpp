// The reconcile pass: find what entered and left the store's folders since the last
// pass, erase what left from the chats, read what entered and file it into chats.
#include "chat/chat_engine.h"

#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace threadly {
namespace {

std::u16string elapsed_text(std::uint32_t since) { return number_text(static_cast<std::int64_t>(tick_count() - since)); }

// Chats by the last seven characters of their key (the whole key when shorter): two
// keys that match always share this, so a lookup only tries the chats of one bucket,
// in the order they were added.
class ChatIndex {
public:
    void add(Chat* chat) { buckets_[bucket(chat->key)].push_back(chat); }
    void remove(Chat* chat) { removed_.insert(chat); }
    // The first chat added whose key matches, or null.
    Chat* find(const std::u16string& key) const {
        auto it = buckets_.find(bucket(key));
        if (it == buckets_.end()) return nullptr;
        for (Chat* chat : it->second)
            if (!removed_.count(chat) && keys_match(chat->key, key)) return chat;
        return nullptr;
    }

private:
    static std::u16string bucket(const std::u16string& key) { return std::u16string(key_bucket(key)); }

    std::unordered_map<std::u16string, std::vector<Chat*>> buckets_;
    std::unordered_set<Chat*> removed_;
};

// An id reduced to what sorts it: its length and first sixteen bytes as two
// big-endian words (longer ids that share those fall back to the whole id). Sorting
// and merging these small records reads memory in order; looking every id up in a
// table of 100,000 jumps about it and waits on it.
struct IdKey {
    IdKey() = default;
    explicit IdKey(const entry_id& id) : id(&id), length(id.size()) {
        std::uint8_t head[16] = {};
        if (length > 0) std::memcpy(head, id.data(), std::min<std::size_t>(length, sizeof head));
        std::memcpy(&high, head, 8);
        std::memcpy(&low, head + 8, 8);
        if constexpr (std::endian::native == std::endian::little) {
            high = __builtin_bswap64(high);
            low = __builtin_bswap64(low);
        }
    }
    // The order of entry_id: shorter first, then bytewise.
    friend int compare(const IdKey& a, const IdKey& b) {
        if (a.length != b.length) return a.length < b.length ? -1 : 1;
        if (a.high != b.high) return a.high < b.high ? -1 : 1;
        if (a.low != b.low) return a.low < b.low ? -1 : 1;
        return a.length > 16 ? compare(*a.id, *b.id) : 0;
    }
    friend bool operator<(const IdKey& a, const IdKey& b) { return compare(a, b) < 0; }

    // Byte d of the key read as one 24-byte number, 0 the least significant.
    unsigned digit(int d) const {
        const std::uint64_t word = d < 8 ? low : d < 16 ? high : static_cast<std::uint64_t>(length);
        return static_cast<unsigned>(word >> (8 * (d % 8))) & 0xFF;
    }

    const entry_id* id = nullptr;
    std::uint64_t high = 0, low = 0;
    std::size_t length = 0;
};

// A message the chats hold in the folder being compared, and where it is.
struct HeldMessage {
    IdKey key;
    std::uint32_t chat = 0;
    std::uint32_t position = 0;
};

// Sorts by key with a radix sort, least significant byte first, that skips the bytes
// on which all keys agree: the ids of one store share most of theirs, so a few passes
// over the records do what a comparison sort needs dozens of rounds of compares for.
// Keys longer than sixteen bytes that tie on the first sixteen are then put in order
// whole.
void sort_by_key(std::vector<HeldMessage>& items) {
    if (items.empty()) return;
    // The bytes in which some key differs from the first.
    IdKey differ;
    const IdKey& first = items.front().key;
    for (const HeldMessage& item : items) {
        differ.low |= item.key.low ^ first.low;
        differ.high |= item.key.high ^ first.high;
        differ.length |= item.key.length ^ first.length;
    }
    std::vector<HeldMessage> scratch(items.size());
    for (int d = 0; d < 24; ++d) {
        if (differ.digit(d) == 0) continue;
        std::array<std::uint32_t, 256> count{};
        for (const HeldMessage& item : items) ++count[item.key.digit(d)];
        std::uint32_t start = 0;
        for (std::uint32_t& c : count) start += std::exchange(c, start);
        for (const HeldMessage& item : items) scratch[count[item.key.digit(d)]++] = item;
        items.swap(scratch);
    }
    for (std::size_t i = 0; i < items.size();) {
        std::size_t end = i + 1;
        while (end < items.size() && items[end].key.length == items[i].key.length &&
               items[end].key.high == items[i].key.high && items[end].key.low == items[i].key.low)
            ++end;
        if (end - i > 1 && items[i].key.length > 16)
            std::sort(items.begin() + static_cast<long>(i), items.begin() + static_cast<long>(end),
                      [](const HeldMessage& a, const HeldMessage& b) { return a.key < b.key; });
        i = end;
    }
}

// The new ids are slices of the store's listing batches; the chats keep them for
// long, so they move into one buffer of their own and the batches can go.
void share_one_buffer(std::array<std::vector<entry_id>, kFolderCount>& ids) {
    std::size_t bytes = 0;
    for (const auto& folder : ids)
        for (const entry_id& id : folder) bytes += id.size();
    std::shared_ptr<std::uint8_t[]> buffer(new std::uint8_t[bytes > 0 ? bytes : 1]);
    std::size_t offset = 0;
    for (auto& folder : ids) {
        for (entry_id& id : folder) {
            const std::size_t length = id.size();
            if (length > 0) std::memcpy(buffer.get() + offset, id.data(), length);
            id = entry_id(buffer, offset, length);
            offset += length;
        }
    }
}

}  // namespace

bool ChatEngine::update_chats(bool notify, bool pump) {
    alert_message.reset();
    if (std::any_of(folder_row_counts.begin(), folder_row_counts.end(), [](std::int32_t n) { return n < 0; }))
        reopen_store();
    store_unreadable = false;
    if (!store_->has_store()) {
        // A store that cannot be opened (a damaged or missing database) is not an empty
        // one: the chats and the cache stay as they are, and the next pass tries again.
        log() << u"update_chats: the message store cannot be read\n";
        store_unreadable = true;
        folder_row_counts.fill(-1);
        return false;
    }
    std::array<std::vector<entry_id>, kFolderCount> new_ids;
    const std::size_t new_total = scan_folders(notify, pump, new_ids);
    if (new_total == 0) return false;
    std::vector<Message> pool = read_new_messages(new_ids, new_total, pump);
    if (pool.empty()) return false;
    return file_new_messages(pool, notify, pump);
}

// 1. Scan: only folders whose count or change stamp moved are listed; what left them is
// erased from the chats, what entered them is returned. The trace of the scan goes to
// the log in one piece, built only while the log is on: a pass that finds nothing
// changed allocates nothing.
std::size_t ChatEngine::scan_folders(bool notify, bool pump, std::array<std::vector<entry_id>, kFolderCount>& new_ids) {
    const bool tracing = log_enabled();
    const std::uint32_t scan_start = tick_count();
    std::u16string trace;
    std::size_t new_total = 0;
    for (int f = 0; f < kFolderCount; ++f) {
        const auto slot = static_cast<std::size_t>(f);
        FolderState state;
        const bool counted = store_->get_folder_state(f, state);
        if (tracing) trace += u"folders:" + number_text(f) + u" len:" + number_text(state.count) + u"\n";
        if (!counted) {
            // The store could not answer now (busy): the folder keeps its messages and
            // is listed afresh at the next pass.
            folder_row_counts[slot] = -1;
            store_unreadable = true;
            continue;
        }
        if (static_cast<std::int64_t>(state.count) == folder_row_counts[slot] && state.stamp == folder_stamps[slot])
            continue;

        std::vector<entry_id> current;
        current.reserve(state.count);
        bool complete = true;
        for (std::uint32_t i = 0; i < state.count; ++i) {
            entry_id id = store_->get_id(f, static_cast<std::int32_t>(i));
            if (id.empty())
                complete = false;
            else
                current.push_back(std::move(id));
        }
        if (tracing) trace += u"final len:" + number_text(static_cast<std::int64_t>(current.size())) + u"\n";
        if (!complete) {
            // A listing with holes would take messages out of their chats only to bring
            // them back as new ones: the folder is listed again at the next pass.
            folder_row_counts[slot] = -1;
            store_unreadable = true;
            continue;
        }
        folder_row_counts[slot] = static_cast<std::int32_t>(current.size());
        folder_stamps[slot] = state.stamp;
        new_total += reconcile_folder(f, current, new_ids[slot], notify);
        pump_if(pump);
    }
    if (tracing)
        log() << trace << u"scan folders time:" << elapsed_text(scan_start) << u"\n"
              << u"id_pul_size:" << static_cast<int>(new_total) << u"\n";
    if (new_total > 0) share_one_buffer(new_ids);
    return new_total;
}

// The messages the chats hold for the folder and its listing, both in id order, are
// merged: a listed id met is known, a held message not met left the folder and is
// erased. The ids not met go to fresh; returns how many.
std::size_t ChatEngine::reconcile_folder(int f, std::vector<entry_id>& current, std::vector<entry_id>& fresh,
                                         bool notify) {
    // The store lists in order of arrival, which is usually id order already.
    if (!std::is_sorted(current.begin(), current.end())) std::sort(current.begin(), current.end());
    std::vector<HeldMessage> held;
    for (std::size_t c = 0; c < chats.size(); ++c) {
        const std::vector<Message>& messages = chats[c]->messages;
        for (std::size_t m = 0; m < messages.size(); ++m)
            if (messages[m].folder == f)
                held.push_back({IdKey(messages[m].id), static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(m)});
    }
    sort_by_key(held);
    std::vector<IdKey> listed;
    listed.reserve(current.size());
    for (const entry_id& id : current) listed.emplace_back(id);
    std::vector<std::uint8_t> known(current.size(), 0);
    std::vector<const HeldMessage*> gone;
    std::size_t next = 0;
    for (const HeldMessage& h : held) {
        while (next < listed.size() && listed[next] < h.key) ++next;
        bool found = false;
        for (std::size_t i = next; i < listed.size() && compare(listed[i], h.key) == 0; ++i) {
            known[i] = 1;
            found = true;
        }
        if (!found) gone.push_back(&h);
    }
    // Taken out as a walk from the last chat's last message would meet them.
    std::sort(gone.begin(), gone.end(), [](const HeldMessage* a, const HeldMessage* b) {
        return a->chat != b->chat ? a->chat > b->chat : a->position > b->position;
    });
    for (const HeldMessage* h : gone) {
        Chat& chat = *chats[h->chat];
        chat.messages.erase(chat.messages.begin() + static_cast<long>(h->position));
        if (notify) send_event(MessageRemoved, static_cast<std::int32_t>(h->position), &chat);
        log() << u"erase message from chat " << chat.key << u"\n";
    }
    const std::size_t before = fresh.size();
    for (std::size_t i = 0; i < current.size(); ++i)
        if (!known[i]) fresh.push_back(std::move(current[i]));
    return fresh.size() - before;
}

// 2. Read the new messages. A message sent to several numbers is filed once per
// recipient (not in the Inbox, where several recipients mean a group message).
std::vector<Message> ChatEngine::read_new_messages(const std::array<std::vector<entry_id>, kFolderCount>& new_ids,
                                                   std::size_t new_total, bool pump) {
    const std::uint32_t read_start = tick_count();
    std::vector<Message> pool;
    // Messages to several numbers add copies: room for a good many of them, so that
    // the pool is not moved while it grows (untouched room costs no memory).
    pool.reserve(new_total * 2);
    for (int f = 0; f < kFolderCount; ++f) {
        for (const entry_id& id : new_ids[static_cast<std::size_t>(f)]) {
            Message message;
            message.id = id;
            message.folder = static_cast<FolderIndex>(f);
            // Read without its date and time texts: most of what a big pass reads is
            // forgotten once filed; the messages that stay filled get theirs then.
            if (!store_->read_sms(message) || !message.filled()) {
                log() << u"can't read " << f << u"\n";
                pump_if(pump);
                continue;
            }
            if (f != Inbox && message.recipients().size() >= 2) {
                for (std::size_t k = 1; k < message.recipients().size(); ++k) {
                    Message copy = message;
                    copy.details().recipients = {message.recipients()[k]};
                    pool.push_back(std::move(copy));
                }
                // The first entry (keeping every recipient) comes before its copies.
                pool.insert(pool.end() - static_cast<long>(message.recipients().size() - 1), std::move(message));
            } else {
                pool.push_back(std::move(message));
            }
            pump_if(pump);
        }
    }
    log() << u"read sms id_pul_size:" << static_cast<int>(new_total) << u" sms_pul_size:"
          << static_cast<int>(pool.size()) << u" time:" << elapsed_text(read_start) << u"\n";
    return pool;
}

// 3. File each message into its chat: a chat touched in this pass, else one of the list
// (taken out of it), else a new one. 4. Touched chats go to the top, newest first; the
// others keep their order.
bool ChatEngine::file_new_messages(std::vector<Message>& pool, bool notify, bool pump) {
    auto send = [&](std::int32_t kind, std::size_t index, Chat* chat) {
        if (notify) send_event(kind, static_cast<std::int32_t>(index), chat);
    };
    // Sorting positions moves 4-byte numbers instead of whole messages.
    std::vector<std::uint32_t> order(pool.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&pool](std::uint32_t a, std::uint32_t b) { return compare_messages(pool[a], pool[b]) < 0; });

    const std::uint32_t fill_start = tick_count();
    std::vector<std::unique_ptr<Chat>> touched;
    ChatIndex touched_index, list_index;
    for (const auto& chat : chats) list_index.add(chat.get());
    // The alert candidate, by its chat (which stays the same object) and position.
    Chat* alert_chat = nullptr;
    std::size_t alert_position = 0;
    for (std::uint32_t i : order) {
        Message& message = pool[i];
        // Most messages go to a chat that exists: its key is all that is needed.
        const std::u16string key = chat_key_of(message);
        if (key.empty()) continue;
        Chat* target = touched_index.find(key);
        if (!target) {
            if (Chat* listed = list_index.find(key)) {
                const auto it = std::find_if(chats.begin(), chats.end(),
                                             [listed](const std::unique_ptr<Chat>& c) { return c.get() == listed; });
                const auto position = static_cast<std::size_t>(it - chats.begin());
                touched.push_back(std::move(*it));
                chats.erase(it);
                list_index.remove(listed);
                send(ChatRemoved, position, nullptr);
            } else {
                touched.push_back(chat_from_message(message));
            }
            target = touched.back().get();
            touched_index.add(target);
        }
        if (message.folder == Inbox && message.unread()) {
            ++target->unread_count;
            alert_chat = target;
            alert_position = target->messages.size();
        }
        target->messages.push_back(std::move(message));
        send(MessageAdded, target->messages.size() - 1, target);
        pump_if(pump);
    }
    log() << u"fill chat_pul time:" << elapsed_text(fill_start) << u"\n";
    if (touched.empty()) return false;

    const std::uint32_t modify_start = tick_count();
    std::stable_sort(touched.begin(), touched.end(),
                     [](const std::unique_ptr<Chat>& a, const std::unique_ptr<Chat>& b) { return compare_chats(*a, *b); });
    const std::size_t touched_count = touched.size();
    for (std::size_t i = touched.size(); i-- > 0;) {
        chats.insert(chats.begin(), std::move(touched[i]));
        send(ChatInserted, 0, nullptr);
    }
    if (alerts_enabled && alert_chat) {
        alert_message = std::make_unique<Message>(alert_chat->messages[alert_position]);
        set_message_time_texts(*alert_message);
    }
    // What the pass read of messages far from any screen is forgotten again: a phone of
    // a million messages keeps a million 48-byte records, not a million texts. The
    // newest of each chat stay filled (the chat list shows the last one).
    for (std::size_t c = 0; c < touched_count; ++c) {
        std::vector<Message>& messages = chats[c]->messages;
        for (std::size_t m = 0; m < messages.size(); ++m) {
            if (m + kFilledPerChat < messages.size())
                messages[m].drop_details();
            else if (messages[m].has_details() && messages[m].date_text().empty())
                set_message_time_texts(messages[m]);
        }
    }
    save_unread_total();
    save_cache();
    log() << u"modify chats time:" << elapsed_text(modify_start) << u"\n";
    return true;
}

}  // namespace threadly
