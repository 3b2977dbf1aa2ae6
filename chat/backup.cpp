// The chat engine's HTML backup and restore.
#include "chat/backup_document.h"
#include "chat/backup_locations.h"
#include "chat/chat_engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace threadly {

ChatEngine::BackupOutcome ChatEngine::backup() {
    const std::vector<std::u16string> locations = backup_locations();
    BackupOutcome outcome;
    outcome.path = join_path(locations.back(), kBackupFileName);
    // A card's folder for the backup may not exist yet.
    if (!file_info(locations.back()).is_directory()) create_directory(locations.back());

    BackupWriter writer;
    for (const auto& chat : chats) {
        if (chat->messages.empty()) continue;
        writer.begin_chat(*chat);
        for (Message& message : chat->messages) {
            if (!read_message_if_needed(message)) continue;  // gone from the store
            writer.add_message(message);
        }
    }
    outcome.saved = writer.save(host_path(outcome.path));
    log() << u"backup {" << outcome.path << u"} saved=" << (outcome.saved ? 1 : 0) << u"\n";
    if (!outcome.saved) return outcome;

    // Only one backup should exist: the copies in the other locations go.
    for (std::size_t i = 0; i + 1 < locations.size(); ++i) delete_file(join_path(locations[i], kBackupFileName));
    return outcome;
}

std::u16string ChatEngine::find_backup() { return find_backup_file(); }

bool ChatEngine::restore(const std::u16string& path) {
    if (path.empty()) return false;
    // Everything is read and checked before the store is touched.
    std::vector<BackupChat> saved;
    const BackupReadResult result = read_backup_file(host_path(path), saved);
    if (result != BackupReadResult::Ok) {
        log() << u"restore failed {" << path << u"} reason=" << static_cast<int>(result) << u"\n";
        return false;
    }

    pump_if(true);
    // The chats must hold every message of the store before it is emptied.
    update_chats(true, false);
    // The store deletes each folder's messages in one call: one write instead of one
    // per message.
    std::array<std::vector<entry_id>, kFolderCount> doomed;
    for (const auto& chat : chats)
        for (const Message& message : chat->messages)
            if (message.folder >= 0 && message.folder < kFolderCount)
                doomed[static_cast<std::size_t>(message.folder)].push_back(message.id);
    for (int f = 0; f < kFolderCount; ++f) {
        if (doomed[static_cast<std::size_t>(f)].empty()) continue;
        store_->delete_sms_list(f, doomed[static_cast<std::size_t>(f)]);
        folder_row_counts[static_cast<std::size_t>(f)] = -1;
    }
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

    pump_if(true);
    reopen_store();
    for (const BackupChat& chat : saved) {
        for (const BackupMessage& line : chat.messages) {
            Message message;
            message.text = line.text;
            message.flags = line.flags;
            message.time = line.time;
            message.folder = line.folder;
            if (message.incoming()) {
                // The store reads an incoming message back only with both a sender name
                // and an address: an unnamed number stands for its own name, and an
                // alphanumeric sender (kept as the chat's name) for its own address.
                message.sender.name = chat.name.empty() ? chat.number : chat.name;
                message.sender.address = chat.number.empty() ? chat.name : chat.number;
            } else {
                message.recipients.push_back(Correspondent{chat.name, chat.number});
            }
            log() << u"restore " << message.text << u" " << static_cast<long long>(message.time) << u"\n";
            store().create_sms(message.folder, message);
        }
    }
    // Every folder was rewritten: the next pass rescans them all.
    folder_row_counts.fill(-1);
    pump_if(true);
    return true;
}

}  // namespace threadly
