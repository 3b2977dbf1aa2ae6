// The reconcile pass: find what entered and left the store's folders since the last
// pass, erase what left from the chats, read what entered and file it into chats.
#include "chat/chat_engine.h"

#include "platform/log.h"
#include "platform/text.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <new>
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
    explicit IdKey(const entry_id& id) : length(static_cast<std::uint32_t>(id.size())) {
        std::uint8_t head[16] = {};
        if (length > 0) std::memcpy(head, id.data(), std::min<std::size_t>(length, sizeof head));
        std::memcpy(&high, head, 8);
        std::memcpy(&low, head + 8, 8);
        if constexpr (std::endian::native == std::endian::little) {
            high = __builtin_bswap64(high);
            low = __builtin_bswap64(low);
        }
    }
    // The order of entry_id as far as the key tells it: shorter first, then bytewise;
    // ids longer than sixteen bytes that tie here are compared whole.
    friend int compare(const IdKey& a, const IdKey& b) {
        if (a.length != b.length) return a.length < b.length ? -1 : 1;
        if (a.high != b.high) return a.high < b.high ? -1 : 1;
        if (a.low != b.low) return a.low < b.low ? -1 : 1;
        return 0;
    }

    // Byte d of the key read as one 24-byte number, 0 the least significant.
    unsigned digit(int d) const {
        const std::uint64_t word = d < 8 ? low : d < 16 ? high : static_cast<std::uint64_t>(length);
        return static_cast<unsigned>(word >> (8 * (d % 8))) & 0xFF;
    }

    std::uint64_t high = 0, low = 0;
    std::uint32_t length = 0;
};

// A message the chats hold in the folder being compared, and where it is: 32 bytes, as
// a folder of a million holds a million of these, twice while they are sorted.
struct HeldMessage {
    IdKey key;
    std::uint32_t chat = 0;
    std::uint32_t position = 0;
};
static_assert(sizeof(HeldMessage) <= 32);

const entry_id& id_of(const std::vector<std::unique_ptr<Chat>>& chats, const HeldMessage& held) {
    return chats[held.chat]->messages[held.position].id;
}

// Sorts by key with a radix sort, least significant byte first, that skips the bytes
// on which all keys agree: the ids of one store share most of theirs, so a few passes
// over the records do what a comparison sort needs dozens of rounds of compares for.
// Keys longer than sixteen bytes that tie on the first sixteen are then put in order
// whole.
void sort_by_key(std::vector<HeldMessage>& items, const std::vector<std::unique_ptr<Chat>>& chats) {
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
                      [&chats](const HeldMessage& a, const HeldMessage& b) { return id_of(chats, a) < id_of(chats, b); });
        i = end;
    }
}

// The messages a pass read, in blocks. Filing takes them out in time order, which on a
// phone is close to the order they were read in, so whole blocks empty and are freed
// while the chats fill: a first pass over a million does not hold every message twice.
class MessagePool {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Message& operator[](std::size_t i) { return blocks_[i / kBlock].messages[i % kBlock]; }
    const Message& operator[](std::size_t i) const { return blocks_[i / kBlock].messages[i % kBlock]; }
    void push_back(Message&& message) {
        if (size_ % kBlock == 0) blocks_.emplace_back();
        Block& block = blocks_.back();
        new (&block.messages[block.constructed++]) Message(std::move(message));
        ++block.held;
        ++size_;
    }
    // Moves the message out (each once); the block goes when its last one is taken.
    Message take(std::size_t i) {
        Block& block = blocks_[i / kBlock];
        Message message = std::move(block.messages[i % kBlock]);
        if (--block.held == 0) block.release();
        return message;
    }

private:
    static constexpr std::size_t kBlock = 16'384;
    static constexpr std::size_t kBlockBytes = kBlock * sizeof(Message);

    // Blocks are mapped from the system rather than taken from the heap: a freed one
    // goes back at once, where a heap block would stay resident beside the chats'
    // storage that grows meanwhile.
    struct Block {
        Block() {
            void* memory = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED) throw std::bad_alloc();
            messages = static_cast<Message*>(memory);
        }
        Block(Block&& other) noexcept
            : messages(std::exchange(other.messages, nullptr)), constructed(other.constructed), held(other.held) {}
        Block& operator=(Block&&) = delete;
        ~Block() { release(); }
        void release() {
            if (!messages) return;
            for (std::size_t i = 0; i < constructed; ++i) messages[i].~Message();
            ::munmap(messages, kBlockBytes);
            messages = nullptr;
        }

        Message* messages = nullptr;
        std::size_t constructed = 0;
        std::size_t held = 0;
    };
    std::vector<Block> blocks_;
    std::size_t size_ = 0;
};

}  // namespace

// What a pass read: the new messages in reading order and the chat key of each, as an
// index into keys (kNoKey: no chat takes it). A big pass keeps the details of only the
// newest messages of each key while it reads (see DetailTrimmer), and with them, per
// key, a filled copy of the message that files first: a chat the key starts is made
// from it.
struct ChatEngine::NewMessages {
    static constexpr std::uint32_t kNoKey = UINT32_MAX;
    MessagePool pool;
    std::vector<std::uint32_t> key_of;
    std::vector<std::u16string> keys;
    bool trimming = false;
    std::vector<Message> first;           // per key, while trimming
    std::vector<std::uint32_t> first_at;  // its place in the pool
};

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
    NewMessages read;
    read_new_messages(new_ids, new_total, pump, read);
    if (read.pool.empty()) return false;
    return file_new_messages(read, notify, pump);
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
    return new_total;
}

// The messages the chats hold for the folder and its listing, both in id order, are
// merged: a listed id met is known, a held message not met left the folder and is
// erased. The ids not met go to fresh; returns how many.
namespace {

// A key's 64-bit fingerprint (the finaliser of SplitMix64 over its words): sums of
// these tell two sets of keys apart without sorting either.
std::uint64_t fingerprint(const IdKey& key) {
    std::uint64_t x = key.high ^ (key.low * 0x9E3779B97F4A7C15ull) ^ (static_cast<std::uint64_t>(key.length) << 56);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

}  // namespace

// The common pass: messages arrived and none left. Ids only grow, so the held messages
// are then exactly the listed ids up to the greatest held one, and everything after it
// is new. Counting and fingerprinting both sides proves that without the sort and merge
// of the whole folder; anything else (a message gone, an id the chats skipped, ids
// longer than a key, a message held twice) takes the full merge.
std::size_t ChatEngine::only_arrivals(int f, const std::vector<entry_id>& current, std::vector<entry_id>& fresh) {
    std::size_t held = 0;
    std::uint64_t held_sum = 0;
    IdKey greatest;
    for (const auto& chat : chats) {
        for (const Message& message : chat->messages) {
            if (message.folder != f) continue;
            const IdKey key(message.id);
            if (key.length > 16) return kNotOnlyArrivals;
            if (held == 0 || compare(key, greatest) > 0) greatest = key;
            held_sum += fingerprint(key);
            ++held;
        }
    }
    // Nothing held: the full path decides (a first pass takes the listing as it is).
    if (held == 0 || held > current.size()) return kNotOnlyArrivals;
    std::uint64_t listed_sum = 0;
    for (std::size_t i = 0; i < held; ++i) listed_sum += fingerprint(IdKey(current[i]));
    if (listed_sum != held_sum || compare(IdKey(current[held - 1]), greatest) != 0) return kNotOnlyArrivals;
    const std::size_t before = fresh.size();
    for (std::size_t i = held; i < current.size(); ++i) fresh.push_back(std::move(current[i]));
    return fresh.size() - before;
}

std::size_t ChatEngine::reconcile_folder(int f, std::vector<entry_id>& current, std::vector<entry_id>& fresh,
                                         bool notify) {
    // The store lists in order of arrival, which is usually id order already.
    if (!std::is_sorted(current.begin(), current.end())) std::sort(current.begin(), current.end());
    if (const std::size_t added = only_arrivals(f, current, fresh); added != kNotOnlyArrivals) return added;
    std::vector<HeldMessage> held;
    for (std::size_t c = 0; c < chats.size(); ++c) {
        const std::vector<Message>& messages = chats[c]->messages;
        for (std::size_t m = 0; m < messages.size(); ++m)
            if (messages[m].folder == f)
                held.push_back({IdKey(messages[m].id), static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(m)});
    }
    sort_by_key(held, chats);
    // The listing's keys are made as the merge reaches them: a folder of a million
    // would otherwise hold a second copy of its listing.
    std::vector<std::uint8_t> known(current.size(), 0);
    std::vector<const HeldMessage*> gone;
    std::size_t next = 0;
    const auto listed_order = [&](std::size_t i, const HeldMessage& h) {
        const int order = compare(IdKey(current[i]), h.key);
        return order != 0 || h.key.length <= 16 ? order : compare(current[i], id_of(chats, h));
    };
    for (const HeldMessage& h : held) {
        while (next < current.size() && listed_order(next, h) < 0) ++next;
        bool found = false;
        for (std::size_t i = next; i < current.size() && listed_order(i, h) == 0; ++i) {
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
    // A folder the chats knew nothing of (a first pass) is new as listed.
    if (held.empty() && fresh.empty()) {
        fresh = std::move(current);
        return fresh.size();
    }
    const std::size_t before = fresh.size();
    fresh.reserve(before + static_cast<std::size_t>(std::count(known.begin(), known.end(), std::uint8_t{0})));
    for (std::size_t i = 0; i < current.size(); ++i)
        if (!known[i]) fresh.push_back(std::move(current[i]));
    return fresh.size() - before;
}

namespace {

// Filing order: compare_messages, then reading order (the filing sort is stable).
bool files_before(const MessagePool& pool, std::uint32_t a, std::uint32_t b) {
    const int order = compare_messages(pool[a], pool[b]);
    return order != 0 ? order < 0 : a < b;
}

// A first pass over a phone of a million messages would otherwise hold a million texts
// until it has filed them, only to forget nearly all of them afterwards. Each key keeps
// the details of its newest message only (the last message of a chat is its key's
// newest, or another key's of the same chat); the conversations at the top of the list
// are filled again once the pass knows which they are.
class DetailTrimmer {
public:
    explicit DetailTrimmer(MessagePool& pool) : pool_(pool) {}

    void added(std::uint32_t index, std::uint32_t key) {
        if (key >= newest_.size()) newest_.resize(key + 1, kNone);
        std::uint32_t& newest = newest_[key];
        if (newest == kNone) {
            newest = index;
        } else if (files_before(pool_, newest, index)) {
            pool_[newest].drop_details();
            newest = index;
        } else {
            pool_[index].drop_details();
        }
    }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    MessagePool& pool_;
    std::vector<std::uint32_t> newest_;
};

// Passes that read fewer messages than this hold them all filled until filed.
constexpr std::size_t kTrimPassesFrom = 4096;

// Passes that read at least this many messages read them together, this many at a time.
constexpr std::size_t kReadTogetherFrom = 64;
constexpr std::size_t kReadRun = 256;

}  // namespace

// 2. Read the new messages and find their chat keys. A message sent to several numbers
// is filed once per recipient (not in the Inbox, where several recipients mean a group
// message).
void ChatEngine::read_new_messages(std::array<std::vector<entry_id>, kFolderCount>& new_ids,
                                   std::size_t new_total, bool pump, NewMessages& out) {
    const std::uint32_t read_start = tick_count();
    MessagePool& pool = out.pool;
    out.key_of.reserve(new_total);
    out.trimming = new_total >= kTrimPassesFrom;
    DetailTrimmer trimmer(pool);
    std::unordered_map<std::u16string, std::uint32_t> key_numbers;
    auto add = [&](Message&& message) {
        const auto index = static_cast<std::uint32_t>(pool.size());
        std::u16string key = chat_key_of(message);
        pool.push_back(std::move(message));
        if (key.empty()) {
            out.key_of.push_back(NewMessages::kNoKey);
            return;
        }
        const auto [it, added] = key_numbers.try_emplace(std::move(key), static_cast<std::uint32_t>(out.keys.size()));
        const std::uint32_t k = it->second;
        out.key_of.push_back(k);
        if (added) out.keys.push_back(it->first);
        if (!out.trimming) return;
        if (added) {
            out.first.push_back(pool[index]);
            out.first_at.push_back(index);
        } else if (files_before(pool, index, out.first_at[k])) {
            out.first[k] = pool[index];
            out.first_at[k] = index;
        }
        trimmer.added(index, k);
    };
    // A pass of more than a few messages reads them from the store together, a run at
    // a time; each is still filed, and the pump still runs, one message at a time.
    const bool together = new_total >= kReadTogetherFrom;
    std::vector<Message> run;
    std::vector<Message*> run_messages;
    std::vector<std::uint8_t> run_read;
    std::vector<Message> copies;
    for (int f = 0; f < kFolderCount; ++f) {
        std::vector<entry_id>& ids = new_ids[static_cast<std::size_t>(f)];
        for (std::size_t start = 0; start < ids.size(); start += kReadRun) {
            run.clear();
            run_messages.clear();
            for (std::size_t i = start; i < std::min(ids.size(), start + kReadRun); ++i) {
                Message& message = run.emplace_back();
                message.id = std::move(ids[i]);
                message.folder = static_cast<FolderIndex>(f);
            }
            // Read without their date and time texts: most of what a big pass reads is
            // forgotten once filed; the messages that stay filled get theirs then.
            if (together) {
                for (Message& message : run) run_messages.push_back(&message);
                store_->read_sms_list(run_messages, run_read);
            } else {
                run_read.clear();
                for (Message& message : run) run_read.push_back(store_->read_sms(message) ? 1 : 0);
            }
            for (std::size_t i = 0; i < run.size(); ++i) {
                Message& message = run[i];
                if (!run_read[i] || !message.filled()) {
                    log() << u"can't read " << f << u"\n";
                    pump_if(pump);
                    continue;
                }
                if (read_hook) read_hook(message);
                copies.clear();
                if (f != Inbox && message.recipients().size() >= 2) {
                    for (std::size_t k = 1; k < message.recipients().size(); ++k) {
                        Message copy = message;
                        copy.details().recipients = {message.recipients()[k]};
                        copies.push_back(std::move(copy));
                    }
                }
                // The first entry (keeping every recipient) comes before its copies.
                add(std::move(message));
                for (Message& copy : copies) add(std::move(copy));
                pump_if(pump);
            }
        }
        ids = {};  // the messages hold their ids now
    }
    log() << u"read sms id_pul_size:" << static_cast<int>(new_total) << u" sms_pul_size:"
          << static_cast<int>(pool.size()) << u" time:" << elapsed_text(read_start) << u"\n";
}

// 3. File each message into its chat: a chat touched in this pass, else one of the list
// (taken out of it), else a new one. 4. Touched chats go to the top, newest first; the
// others keep their order.
bool ChatEngine::file_new_messages(NewMessages& read, bool notify, bool pump) {
    auto send = [&](std::int32_t kind, std::size_t index, Chat* chat) {
        if (notify) send_event(kind, static_cast<std::int32_t>(index), chat);
    };
    MessagePool& pool = read.pool;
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
    // How many messages each key brings: a chat is given room for them when first
    // touched, rather than doubling its storage as they come (a first pass fills
    // thousands of chats with hundreds each).
    std::vector<std::uint32_t> key_counts(read.keys.size(), 0);
    for (std::uint32_t k : read.key_of)
        if (k != NewMessages::kNoKey) ++key_counts[k];
    for (std::uint32_t i : order) {
        Message message = pool.take(i);
        const std::uint32_t key_number = read.key_of[i];
        if (key_number == NewMessages::kNoKey) continue;
        // Most messages go to a chat that exists: its key is all that is needed.
        const std::u16string& key = read.keys[key_number];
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
                // Only the first message of a key starts a chat; a big pass may have
                // forgotten its details, and kept a copy.
                touched.push_back(chat_from_message(read.trimming ? read.first[key_number] : message));
            }
            target = touched.back().get();
            target->messages.reserve(target->messages.size() + key_counts[key_number]);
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
        // In a big pass the alert's message may be one whose details were let go.
        if (alert_message->has_details())
            set_message_time_texts(*alert_message);
        else if (!read_message_if_needed(*alert_message))
            alert_message.reset();
    }
    // What the pass read of messages far from any screen is forgotten again: a phone of
    // a million messages keeps a million 40-byte records, not a million texts. The
    // newest of each chat stay filled (the chat list shows the last one); after a big
    // pass only the chats at the top keep a screenful, read again where the pass let
    // them go.
    for (std::size_t c = 0; c < touched_count; ++c) {
        std::vector<Message>& messages = chats[c]->messages;
        const std::size_t keep = read.trimming && c >= kChatsFilledAfterBigPass ? 1 : kFilledPerChat;
        for (std::size_t m = 0; m < messages.size(); ++m) {
            Message& message = messages[m];
            if (m + keep < messages.size())
                message.drop_details();
            else if (!message.has_details())
                read_message_if_needed(message);
            else if (message.date_text().empty())
                set_message_time_texts(message);
        }
    }
    save_unread_total();
    save_cache();
    log() << u"modify chats time:" << elapsed_text(modify_start) << u"\n";
    return true;
}

}  // namespace threadly
