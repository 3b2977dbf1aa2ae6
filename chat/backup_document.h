// The HTML backup file: an XHTML transcript that browsers show (a section per chat, a
// line per date and per message) and that carries, in attributes, what is needed to
// create the messages again. Saved as UTF-16LE with a byte-order mark.
#pragma once

#include "chat/message.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

inline constexpr char16_t kBackupFileName[] = u"Threadly backup.html";

// One message line read back from a backup.
struct BackupMessage {
    FolderIndex folder = Inbox;
    FileTime time = 0;  // local
    std::u16string text;
    std::uint32_t flags = 0;
};

struct BackupChat {
    std::u16string name;
    std::u16string number;
    std::vector<BackupMessage> messages;
};

// Builds the document chat by chat; nothing reaches the disk before save().
class BackupWriter {
public:
    BackupWriter();
    ~BackupWriter();
    BackupWriter(const BackupWriter&) = delete;
    BackupWriter& operator=(const BackupWriter&) = delete;

    void begin_chat(const Chat& chat);
    // A filled message (date_text and time_text set); writes a date line first when
    // the date differs from the previous message of the section.
    void add_message(const Message& message);

    // Writes the whole file to a temporary file beside the target and renames it over
    // the target only once complete: a failed save leaves any earlier file intact.
    bool save(const std::string& host_path) const;

private:
    struct Document;
    std::unique_ptr<Document> doc_;
};

// The heading of a chat section: the name or number (or both), a blank, the label.
std::u16string backup_heading(const Chat& chat);

enum class BackupReadResult { Ok, NotLoaded, NoHtml, NoBody };

// Reads every message line of a backup into memory. Lines with a missing or
// unconvertible attribute, or a folder outside 0..3, are skipped.
BackupReadResult read_backup_buffer(const void* data, std::size_t size, std::vector<BackupChat>& chats);
BackupReadResult read_backup_file(const std::string& host_path, std::vector<BackupChat>& chats);

}  // namespace threadly
