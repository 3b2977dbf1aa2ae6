// The reconcile pass: find what entered and left the store's folders since the last
// pass, erase what left from the chats, read what entered and file it into chats.
#include "chat/chat_engine.h"

#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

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
    static std::u16string bucket(const std::u16string& key) { return key.size() < 7 ? key : key.substr(key.size() - 7); }

    std::unordered_map<std::u16string, std::vector<Chat*>> buckets_;
    std::unordered_set<Chat*> removed_;
};

// Positions in a folder's listing by id: an open-addressing hash table. Every message
// of the chats is looked up once per listed folder; a slot holds the first sixteen
// bytes of its id, so a lookup usually touches one slot and nothing else, where a
// binary search over 100,000 ids touches dozens of places.
class ListingIndex {
public:
    explicit ListingIndex(const std::vector<entry_id>& ids) : ids_(ids) {
        std::size_t capacity = 16;
        while (capacity < ids.size() * 2) capacity <<= 1;
        slots_.resize(capacity);
        mask_ = capacity - 1;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const Key key(ids[i]);
            std::size_t s = key.hash() & mask_;
            while (slots_[s].position != kEmpty) s = (s + 1) & mask_;
            slots_[s] = {static_cast<std::uint32_t>(i), key};
        }
    }
    // Calls found(position) for every listed copy of the id; false when there is none.
    template <typename Found>
    bool find_all(const entry_id& id, Found found) const {
        const Key key(id);
        bool any = false;
        for (std::size_t s = key.hash() & mask_; slots_[s].position != kEmpty; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (slot.key == key && (id.size() <= sizeof key.head || ids_[slot.position] == id)) {
                found(slot.position);
                any = true;
            }
        }
        return any;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

    // The length and first sixteen bytes (zero-padded) of an id.
    struct Key {
        Key() = default;
        explicit Key(const entry_id& id) : length(id.size()) {
            if (length > 0) std::memcpy(head, id.data(), std::min(length, sizeof head));
        }
        std::size_t hash() const {
            std::uint64_t a, b;
            std::memcpy(&a, head, 8);
            std::memcpy(&b, head + 8, 8);
            return static_cast<std::size_t>(mix(a ^ mix(b + length)));
        }
        // Every bit of the result depends on every bit of x: ids differ in few bytes.
        static std::uint64_t mix(std::uint64_t x) {
            x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDULL;
            x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53ULL;
            return x ^ (x >> 33);
        }
        friend bool operator==(const Key& x, const Key& y) {
            return x.length == y.length && std::memcmp(x.head, y.head, sizeof head) == 0;
        }
        std::size_t length = 0;
        std::uint8_t head[16] = {};
    };
    struct Slot {
        std::uint32_t position = kEmpty;
        Key key;
    };

    const std::vector<entry_id>& ids_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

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
    auto send = [&](std::int32_t kind, std::size_t index, Chat* chat) {
        if (notify) send_event(kind, static_cast<std::int32_t>(index), chat);
    };

    alert_message.reset();
    if (std::any_of(folder_row_counts.begin(), folder_row_counts.end(), [](std::int32_t n) { return n < 0; }))
        reopen_store();

    // 1. Scan: only folders whose count or change stamp moved are listed. The trace of
    // the scan goes to the log in one piece.
    const std::uint32_t scan_start = tick_count();
    std::u16string trace;
    std::array<std::vector<entry_id>, kFolderCount> new_ids;
    std::size_t new_total = 0;
    for (int f = 0; f < kFolderCount; ++f) {
        const auto slot = static_cast<std::size_t>(f);
        FolderState state;
        const bool counted = store_->get_folder_state(f, state);
        trace += u"folders:" + number_text(f) + u" len:" + number_text(state.count) + u"\n";
        if (!counted) {
            // The store could not answer now (busy): the folder keeps its messages and
            // is listed afresh at the next pass.
            folder_row_counts[slot] = -1;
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
        trace += u"final len:" + number_text(static_cast<std::int64_t>(current.size())) + u"\n";
        if (!complete) {
            // A listing with holes would take messages out of their chats only to bring
            // them back as new ones: the folder is listed again at the next pass.
            folder_row_counts[slot] = -1;
            continue;
        }
        folder_row_counts[slot] = static_cast<std::int32_t>(current.size());
        folder_stamps[slot] = state.stamp;
        // The store lists in order of arrival, which is usually id order already.
        if (!std::is_sorted(current.begin(), current.end())) std::sort(current.begin(), current.end());

        // Each message the chats hold for this folder is looked up in the listing: the
        // ids it finds are known, a message it does not find left the folder.
        std::vector<std::uint8_t> known(current.size(), 0);
        const ListingIndex listing(current);
        for (std::size_t c = chats.size(); c-- > 0;) {
            Chat& chat = *chats[c];
            for (std::size_t m = chat.messages.size(); m-- > 0;) {
                const Message& message = chat.messages[m];
                if (message.folder != f) continue;
                if (listing.find_all(message.id, [&known](std::size_t i) { known[i] = 1; })) continue;
                chat.messages.erase(chat.messages.begin() + static_cast<long>(m));
                send(MessageRemoved, m, &chat);
                log() << u"erase message from chat " << chat.key << u"\n";
            }
        }
        for (std::size_t i = 0; i < current.size(); ++i)
            if (!known[i]) new_ids[slot].push_back(std::move(current[i]));
        new_total += new_ids[slot].size();
        pump_if(pump);
    }
    log() << trace << u"scan folders time:" << elapsed_text(scan_start) << u"\n"
          << u"id_pul_size:" << static_cast<int>(new_total) << u"\n";
    if (new_total == 0) return false;
    share_one_buffer(new_ids);

    // 2. Read the new messages. A message sent to several numbers is filed once per
    // recipient (not in the Inbox, where several recipients mean a group message).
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
            if (!read_message_if_needed(message)) {
                log() << u"can't read " << f << u"\n";
                pump_if(pump);
                continue;
            }
            if (f != Inbox && message.recipients.size() >= 2) {
                for (std::size_t k = 1; k < message.recipients.size(); ++k) {
                    Message copy = message;
                    copy.recipients = {message.recipients[k]};
                    pool.push_back(std::move(copy));
                }
                // The first entry (keeping every recipient) comes before its copies.
                pool.insert(pool.end() - static_cast<long>(message.recipients.size() - 1), std::move(message));
            } else {
                pool.push_back(std::move(message));
            }
            pump_if(pump);
        }
    }
    log() << u"read sms id_pul_size:" << static_cast<int>(new_total) << u" sms_pul_size:"
          << static_cast<int>(pool.size()) << u" time:" << elapsed_text(read_start) << u"\n";
    if (pool.empty()) return false;
    // Sorting positions moves 4-byte numbers instead of whole messages.
    std::vector<std::uint32_t> order(pool.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&pool](std::uint32_t a, std::uint32_t b) { return compare_messages(pool[a], pool[b]) < 0; });

    // 3. File each message into its chat: a chat touched in this pass, else one of the
    // list (taken out of it), else a new one.
    const std::uint32_t fill_start = tick_count();
    std::vector<std::unique_ptr<Chat>> touched;
    ChatIndex touched_index, list_index;
    for (const auto& chat : chats) list_index.add(chat.get());
    // The alert candidate, by its chat (which stays the same object) and position.
    Chat* alert_chat = nullptr;
    std::size_t alert_position = 0;
    for (std::uint32_t i : order) {
        Message& message = pool[i];
        std::unique_ptr<Chat> fresh = chat_from_message(message);
        if (fresh->key.empty()) continue;
        Chat* target = touched_index.find(fresh->key);
        if (!target) {
            if (Chat* listed = list_index.find(fresh->key)) {
                const auto it = std::find_if(chats.begin(), chats.end(),
                                             [listed](const std::unique_ptr<Chat>& c) { return c.get() == listed; });
                const auto position = static_cast<std::size_t>(it - chats.begin());
                touched.push_back(std::move(*it));
                chats.erase(it);
                list_index.remove(listed);
                send(ChatRemoved, position, nullptr);
            } else {
                touched.push_back(std::move(fresh));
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

    // 4. Touched chats go to the top, newest first; the others keep their order.
    const std::uint32_t modify_start = tick_count();
    std::stable_sort(touched.begin(), touched.end(),
                     [](const std::unique_ptr<Chat>& a, const std::unique_ptr<Chat>& b) { return compare_chats(*a, *b); });
    for (std::size_t i = touched.size(); i-- > 0;) {
        chats.insert(chats.begin(), std::move(touched[i]));
        send(ChatInserted, 0, nullptr);
    }
    if (alerts_enabled && alert_chat) alert_message = std::make_unique<Message>(alert_chat->messages[alert_position]);
    save_unread_total();
    save_cache();
    log() << u"modify chats time:" << elapsed_text(modify_start) << u"\n";
    return true;
}

}  // namespace threadly
