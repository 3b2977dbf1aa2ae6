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
    std::int32_t report_kind = 0;  // as Message::report_kind
    // Lines of one message sent to several numbers (one line in each of their chats)
    // share a group: "id.position"; empty for a message with one correspondent.
    std::string group;
    // The sender's address when it is not the chat's number (a delivery report).
    std::u16string sender;
};

// A chat section. One with neither name nor number holds the drafts written to
// nobody yet.
struct BackupChat {
    std::u16string name;
    std::u16string number;
    std::vector<BackupMessage> messages;
    bool unaddressed() const { return name.empty() && number.empty(); }
};

// Builds the document chat by chat: only the open chat is held as a tree, finished ones
// wait in a temporary file; nothing reaches the backup's place before save().
class BackupWriter {
public:
    BackupWriter();
    ~BackupWriter();
    BackupWriter(const BackupWriter&) = delete;
    BackupWriter& operator=(const BackupWriter&) = delete;

    void begin_chat(const Chat& chat);
    // The section of drafts that have no recipient yet (they belong to no chat).
    void begin_unaddressed_drafts();
    // A filled message (date_text and time_text set); writes a date line first when
    // the date differs from the previous message of the section.
    // in_several_chats: the message was sent to several numbers and stands in each of
    // their chats; its lines are marked (with the position of this chat's number among
    // the recipients) so that a restore makes one message of them again.
    void add_message(const Message& message, bool in_several_chats = false, std::size_t recipient_position = 0);

    // Writes the whole file to a temporary file beside the target and renames it over
    // the target only once complete: a failed save leaves any earlier file intact.
    bool save(const std::string& host_path) const;

private:
    struct Document;
    std::unique_ptr<Document> doc_;
};

// The heading of a chat section: the name or number (or both), a blank, the label.
std::u16string backup_heading(const Chat& chat);

enum class BackupReadResult { Ok, NotLoaded, NoHtml, NoBody, NoMessages, BadLine };

// Reads every message line of a backup into memory. A restore replaces the whole
// store with what it reads, so a document that it could not give back whole is
// refused: one without any message (NoMessages), or one with a message line that has
// a missing or unconvertible attribute, a folder outside 0..3, a time outside the
// FILETIME range or an unknown message class (BadLine). Lines without any message
// attribute (the date lines) are not messages.
BackupReadResult read_backup_buffer(const void* data, std::size_t size, std::vector<BackupChat>& chats);
BackupReadResult read_backup_file(const std::string& host_path, std::vector<BackupChat>& chats);

}  // namespace threadly
