// The chat engine's HTML backup and restore.
#include "chat/backup_document.h"
#include "chat/backup_locations.h"
#include "chat/chat_engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_map>

namespace threadly {

namespace {

// Every message the store's four folders hold now, by folder. False when a folder
// could not be counted or listed whole.
bool list_store(SmsStore& store, std::array<std::vector<entry_id>, kFolderCount>& ids) {
    for (int f = 0; f < kFolderCount; ++f) {
        FolderState state;
        if (!store.get_folder_state(f, state)) return false;
        auto& folder = ids[static_cast<std::size_t>(f)];
        folder.clear();
        folder.reserve(state.count);
        for (std::uint32_t i = 0; i < state.count; ++i) {
            entry_id id = store.get_id(f, static_cast<std::int32_t>(i));
            if (id.empty()) return false;
            folder.push_back(std::move(id));
        }
    }
    return true;
}

}  // namespace

ChatEngine::BackupOutcome ChatEngine::backup() {
    const std::vector<std::u16string> locations = backup_locations();
    BackupOutcome outcome;
    outcome.path = join_path(locations.back(), kBackupFileName);
    // A backup of a store that could not be read would replace a good backup by a
    // worse one: nothing is written then.
    if (!store_->has_store() || store_unreadable) {
        outcome.store_unreadable = true;
        log() << u"backup {" << outcome.path << u"} saved=0 store unreadable\n";
        return outcome;
    }
    // A card's folder for the backup may not exist yet.
    if (!file_info(locations.back()).is_directory()) create_directory(locations.back());

    // A message to several numbers stands in each of their chats under one id.
    std::vector<entry_id> all_ids, shared_ids;
    for (const auto& chat : chats)
        for (const Message& message : chat->messages)
            if (!message.incoming()) all_ids.push_back(message.id);
    std::sort(all_ids.begin(), all_ids.end());
    for (std::size_t i = 1; i < all_ids.size(); ++i)
        if (all_ids[i] == all_ids[i - 1] && (shared_ids.empty() || !(shared_ids.back() == all_ids[i])))
            shared_ids.push_back(all_ids[i]);

    BackupWriter writer;
    std::array<std::vector<entry_id>, kFolderCount> unread;  // gone from the store, or unreadable
    for (const auto& chat : chats) {
        if (chat->messages.empty()) continue;
        writer.begin_chat(*chat);
        for (Message& message : chat->messages) {
            // What the backup reads it forgets again: a backup of every message must not
            // leave every message filled in memory.
            struct Forget {
                Message& message;
                bool keep;
                ~Forget() {
                    if (!keep) message.drop_details();
                }
            } forget{message, message.has_details()};
            if (!read_message_if_needed(message)) {
                if (message.folder >= 0 && message.folder < kFolderCount)
                    unread[static_cast<std::size_t>(message.folder)].push_back(message.id);
                continue;
            }
            if (!std::binary_search(shared_ids.begin(), shared_ids.end(), message.id)) {
                writer.add_message(message);
                continue;
            }
            // Where this chat's number stands among the message's recipients.
            Message whole;
            whole.id = message.id;
            std::size_t position = 0;
            if (store_->read_sms(whole))
                for (std::size_t r = 0; r < whole.recipients().size(); ++r)
                    if (keys_match(chat_key(whole.recipients()[r].name, whole.recipients()[r].address), chat->key)) {
                        position = r;
                        break;
                    }
            writer.add_message(message, true, position);
        }
    }
    // Drafts that name nobody belong to no chat; they are kept in a section of their own.
    std::array<std::vector<entry_id>, kFolderCount> listed;
    bool complete = list_store(*store_, listed);
    if (complete) {
        std::vector<entry_id> held;
        for (const auto& chat : chats)
            for (const Message& message : chat->messages)
                if (message.folder == Drafts) held.push_back(message.id);
        std::sort(held.begin(), held.end());
        bool section = false;
        for (const entry_id& id : listed[Drafts]) {
            if (std::binary_search(held.begin(), held.end(), id)) continue;
            Message draft;
            draft.id = id;
            draft.folder = Drafts;
            if (!store_->read_sms(draft)) continue;
            if (draft.incoming() || !draft.recipients().empty()) continue;  // a chat's, filed at the next pass
            set_message_time_texts(draft);
            if (!section) writer.begin_unaddressed_drafts();
            section = true;
            writer.add_message(draft);
        }
    }
    // Messages that could not be read are fine when they left the store in the
    // meantime; a message the store still lists but cannot give is a damaged store.
    bool damaged = !complete;
    for (int f = 0; f < kFolderCount && complete && !damaged; ++f) {
        auto& listing = listed[static_cast<std::size_t>(f)];
        std::sort(listing.begin(), listing.end());
        for (const entry_id& id : unread[static_cast<std::size_t>(f)])
            if (std::binary_search(listing.begin(), listing.end(), id)) damaged = true;
    }
    if (damaged) {
        outcome.store_unreadable = true;
        log() << u"backup {" << outcome.path << u"} saved=0 store unreadable\n";
        return outcome;
    }
    outcome.saved = writer.save(host_path(outcome.path));
    log() << u"backup {" << outcome.path << u"} saved=" << (outcome.saved ? 1 : 0) << u"\n";
    if (!outcome.saved) return outcome;

    // Only one backup should exist: the copies in the other locations go.
    for (std::size_t i = 0; i + 1 < locations.size(); ++i) delete_file(join_path(locations[i], kBackupFileName));
    return outcome;
}

std::u16string ChatEngine::find_backup() { return find_backup_file(); }

bool ChatEngine::restore(const std::u16string& path, RestoreOutcome* outcome) {
    RestoreOutcome local;
    RestoreOutcome& result = outcome ? *outcome : local;
    result = {};
    if (path.empty()) return false;
    // Everything is read and checked before the store is touched.
    std::vector<BackupChat> saved;
    result.read = read_backup_file(host_path(path), saved);
    if (result.read != BackupReadResult::Ok) {
        log() << u"restore failed {" << path << u"} reason=" << static_cast<int>(result.read) << u"\n";
        return false;
    }

    pump_if(true);
    // The new messages are written first and the old ones deleted after, all in one
    // batch: a restore that fails anywhere (a full disk, a read-only store) leaves the
    // store as it was.
    reopen_store();
    std::array<std::vector<entry_id>, kFolderCount> old_ids;
    if (!store_->begin_batch() || !list_store(*store_, old_ids)) {
        store_->cancel_batch();
        log() << u"restore failed {" << path << u"} store unreadable\n";
        folder_row_counts.fill(-1);
        return false;
    }
    // The lines of one message to several numbers become that one message again,
    // with its recipients in the order of the lines.
    std::vector<Message> pending;
    struct Group {
        std::size_t message = 0;
        std::vector<std::pair<std::uint64_t, Correspondent>> recipients;  // by position
    };
    std::unordered_map<std::string, Group> groups;
    for (const BackupChat& chat : saved) {
        for (const BackupMessage& line : chat.messages) {
            if (!line.group.empty() && (line.flags & kMessageFlagFromMe) != 0) {
                const std::size_t dot = line.group.rfind('.');
                const std::string id = line.group.substr(0, dot);
                const std::uint64_t position =
                    dot == std::string::npos ? 0 : std::strtoull(line.group.c_str() + dot + 1, nullptr, 10);
                auto [at, first] = groups.try_emplace(id, Group{pending.size(), {}});
                at->second.recipients.emplace_back(position, Correspondent{chat.name, chat.number});
                if (!first) continue;
            }
            Message message;
            message.details().text = line.text;
            message.flags = line.flags;
            message.time = line.time;
            message.folder = line.folder;
            message.report_kind = line.report_kind;
            if (message.incoming()) {
                // The store reads an incoming message back only with both a sender name
                // and an address: an unnamed number stands for its own name, and an
                // alphanumeric sender (kept as the chat's name) for its own address.
                message.details().sender.name = chat.name.empty() ? chat.number : chat.name;
                message.details().sender.address = chat.number.empty() ? chat.name : chat.number;
                if (!line.sender.empty()) message.details().sender = Correspondent{line.sender, line.sender};
            } else if (!chat.unaddressed() && line.group.empty()) {
                message.details().recipients.push_back(Correspondent{chat.name, chat.number});
            }
            pending.push_back(std::move(message));
        }
    }
    for (auto& [id, group] : groups) {
        std::stable_sort(group.recipients.begin(), group.recipients.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& recipient : group.recipients) pending[group.message].details().recipients.push_back(std::move(recipient.second));
    }
    result.messages = pending.size();
    bool written = true;
    for (const Message& message : pending) {
        if (!store().create_sms(message.folder, message)) {
            written = false;
            break;
        }
        pump_if(true);
    }
    for (int f = 0; f < kFolderCount && written; ++f) {
        const auto& doomed = old_ids[static_cast<std::size_t>(f)];
        if (!doomed.empty() && !store_->delete_sms_list(f, doomed)) written = false;
    }
    if (!written || !store_->commit_batch()) {
        store_->cancel_batch();
        log() << u"restore failed {" << path << u"} the store refused the messages; nothing was changed\n";
        folder_row_counts.fill(-1);
        return false;
    }
    result.restored = result.messages;

    // The store holds the backup now: the chats are built anew from it.
    while (!chats.empty()) {
        Chat* chat = chats.back().get();
        while (!chat->messages.empty()) {
            const std::int32_t position = static_cast<std::int32_t>(chat->messages.size() - 1);
            chat->messages.pop_back();
            send_event(MessageRemoved, position, chat);
        }
        const std::int32_t position = static_cast<std::int32_t>(chats.size() - 1);
        chats.pop_back();
        send_event(ChatRemoved, position, nullptr);
    }
    save_unread_total();
    save_cache();
    // Every folder was rewritten: the next pass rescans them all.
    folder_row_counts.fill(-1);
    pump_if(true);
    return true;
}

}  // namespace threadly
