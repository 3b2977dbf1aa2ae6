/*
 * Tests the chat backup, in which the engine writes its chats' messages to an HTML document, can
 * find that document again, and can restore it into the device message store. The BackupTest
 * fixture fills the store through deliver and sent and builds chats with update_chats. It then
 * compares chats through summary and the store through store_contents, before a backup and after
 * the restore. Further cases cover where the file lands when a storage card is inserted, a write
 * that cannot complete, and damaged or missing files. A failed restore must leave the store, the
 * chats and the recorded events as they were.
 */
#include "chat/backup_document.h"
#include "device/storage_cards.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/chat/engine_fixture.h"
#include "tests/support/test_text.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace threadly {
namespace {

namespace fs = std::filesystem;
using testing::EngineTest;

using testing::read_bytes;

// One line per message of the store: folder, flags, text, sender or recipients.
std::vector<std::string> store_contents() {
    std::vector<std::string> out;
    for (const device::StoredMessage& m : device::list_messages()) {
        // A missing flags value reads as 0, and a missing subject or sender reads as empty, so two
        // messages that differ only in which field is absent give the same line.
        std::string line = std::to_string(static_cast<int>(m.folder)) + "|" + std::to_string(m.flags.value_or(0)) + "|" +
                           to_utf8(m.subject.value_or(u"")) + "|" + to_utf8(m.sender_address.value_or(u""));
        for (const auto& r : m.recipients) line += "|" + to_utf8(r.address);
        out.push_back(line);
    }
    // Sorting makes the comparison ignore the order in which the store lists messages, while
    // duplicates stay, so a message restored twice still shows as two lines.
    std::sort(out.begin(), out.end());
    return out;
}

class BackupTest : public EngineTest {
protected:
    // The host-side path of the backup in the device's My Documents folder, which is where the
    // round trip expects backup to write when no card is inserted.
    std::string my_documents_file() const { return device.path("My Documents/Threadly backup.html"); }

    // Covers what the backup must carry: text that needs escaping in HTML plus an emoji, unread
    // messages, a read report whose text names another number, a letters-only sender, a short
    // code, one message sent to three recipients, and a draft.
    void fill_store() {
        deliver(u"+447700900123", u"hello <there> & 😀", 1, u"Ann");
        deliver(u"+447700900123", u"unread one", 2, u"Ann");
        deliver(u"+15550001111", u"Message to +447700900123 delivered 2024-05-01 12:34", 3, u"", 1, true);
        deliver(u"Orvano", u"letters only", 4);
        deliver(u"0123", u"short code", 5, u"", 0, true);
        sent({{u"A", u"+15550000001"}, {u"B", u"+15550000002"}, {u"C", u"+15550000003"}}, u"to three", 6);
        sent({{u"Ann", u"+447700900123"}}, u"draft", 7, device::SmsFolder::Drafts);
    }

    // What a chat must keep across a backup and restore; the defaulted == lets whole sorted lists
    // be compared in one EXPECT.
    struct ChatSummary {
        std::u16string key;
        std::vector<std::u16string> texts;
        std::vector<std::uint32_t> flags;
        std::int32_t unread = 0;
        bool operator==(const ChatSummary&) const = default;
    };
    std::vector<ChatSummary> summary() {
        std::vector<ChatSummary> out;
        for (const auto& c : engine->chats) {
            ChatSummary s{c->key, {}, {}, c->unread_count};
            for (Message& m : c->messages) {
                // Fills the message from the store so that text() has something to return; it is
                // an error here if the message cannot be read.
                EXPECT_TRUE(engine->read_message_if_needed(m));
                s.texts.push_back(m.text());
                // Only the read and from-me bits are compared, so other flag bits may differ after
                // a restore.
                s.flags.push_back(m.flags & (kMessageFlagRead | kMessageFlagFromMe));
            }
            out.push_back(std::move(s));
        }
        // Sorting by key makes the comparison independent of the order of engine->chats.
        std::sort(out.begin(), out.end(), [](const ChatSummary& a, const ChatSummary& b) { return a.key < b.key; });
        return out;
    }
};

TEST_F(BackupTest, RoundTripGivesBackTheSameChats) {
    fill_store();
    ASSERT_TRUE(engine->update_chats(false, false));
    const std::vector<ChatSummary> before = summary();
    const std::vector<std::string> stored_before = store_contents();

    const ChatEngine::BackupOutcome outcome = engine->backup();
    EXPECT_TRUE(outcome.saved);
    // outcome.path is a path on the device; host_path maps it onto the host file system so it can
    // be compared with the fixture's path.
    EXPECT_EQ(host_path(outcome.path), my_documents_file());
    EXPECT_EQ(engine->find_backup(), outcome.path);

    // The phone loses everything, then the backup comes back.
    for (const auto& m : device::list_messages()) device::delete_message(m.entry_id);
    ASSERT_TRUE(engine->restore(outcome.path));
    // restore leaves the engine with no chats, and they come back only from the next update_chats
    // pass.
    EXPECT_TRUE(engine->chats.empty());
    ASSERT_TRUE(engine->update_chats(false, false));
    EXPECT_EQ(summary(), before);
    // A message sent to three is listed in three sections and comes back as the one
    // message to three it was.
    EXPECT_EQ(store_contents(), stored_before);
    std::size_t to_three = 0;
    // The subject sits between separators in each line, so counting lines that contain it shows
    // the three-recipient message came back as one store entry and not as one per section.
    for (const std::string& line : store_contents()) to_three += line.find("|to three|") != std::string::npos;
    EXPECT_EQ(to_three, 1u);
    // The unread incoming message and the read report keep their flags.
    EXPECT_EQ(device::unread_inbox_count(), 3u);
}

TEST_F(BackupTest, RestoreReplacesTheStoresMessages) {
    deliver(u"+447700900123", u"kept in the backup", 1, u"Ann");
    ASSERT_TRUE(engine->update_chats(false, false));
    const ChatEngine::BackupOutcome outcome = engine->backup();
    ASSERT_TRUE(outcome.saved);
    // This message arrives after the backup, so the restore must remove it.
    deliver(u"+15550009999", u"arrived after the backup", 2);
    // Cleared so that only the events raised by restore are checked.
    recorder.events.clear();
    ASSERT_TRUE(engine->restore(outcome.path));
    // Every chat's messages were removed, then the chats themselves.
    EXPECT_FALSE(recorder.events.empty());
    // The last event is a chat removal, because each chat's messages are removed before the chat
    // itself.
    EXPECT_EQ(recorder.events.back().kind, ChatRemoved);
    ASSERT_TRUE(engine->update_chats(false, false));
    ASSERT_EQ(engine->chats.size(), 1u);
    // Only the backed-up chat returns; its key is the last ten digits of its number.
    EXPECT_EQ(engine->chats[0]->key, u"7700900123");
}

TEST_F(BackupTest, ChatWithoutMessagesWritesNoSection) {
    deliver(u"+447700900123", u"one", 1, u"Ann");
    ASSERT_TRUE(engine->update_chats(false, false));
    // A chat with no messages is put in by hand, and backup must skip it, so the file holds only
    // the delivered chat.
    auto empty = std::make_unique<Chat>();
    empty->name = u"Nobody";
    empty->number = u"+15550000000";
    empty->key = u"5550000000";
    engine->insert_chat_at_top(std::move(empty));
    ASSERT_TRUE(engine->backup().saved);
    std::vector<BackupChat> chats;
    // read_backup_file parses the document back into one BackupChat per section.
    ASSERT_EQ(read_backup_file(my_documents_file(), chats), BackupReadResult::Ok);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].name, u"Ann");
}

TEST_F(BackupTest, CardWithRoomGetsTheBackupInAFolderOfItsOwn) {
    // An older backup in My Documents, which must be gone once the new one is complete on the
    // card.
    std::ofstream(my_documents_file()) << "older copy";
    // The card is given enough room for this small backup, so backup chooses it.
    ASSERT_TRUE(device::insert_card("Storage Card", 8'000'000));
    deliver(u"+447700900123", u"one", 1, u"Ann");
    ASSERT_TRUE(engine->update_chats(false, false));
    const ChatEngine::BackupOutcome outcome = engine->backup();
    ASSERT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.path, u"/Storage Card/My Documents/Threadly backup.html");
    EXPECT_TRUE(fs::exists(device.path("Storage Card/My Documents/Threadly backup.html")));
    EXPECT_FALSE(fs::exists(my_documents_file()));  // the older copy went once the new one was complete
    ASSERT_TRUE(device::remove_card("Storage Card"));
    // With the card removed, find_backup finds nothing, because the copy in My Documents was
    // deleted, so it returns an empty path.
    EXPECT_EQ(engine->find_backup(), u"");
}

TEST_F(BackupTest, FailedWriteIsReportedAndKeepsTheOldFile) {
    deliver(u"+447700900123", u"one", 1, u"Ann");
    ASSERT_TRUE(engine->update_chats(false, false));
    std::ofstream(my_documents_file()) << "older backup";
    // A directory at the .part path makes the file impossible to write, and the older backup must
    // come through unchanged.
    fs::create_directories(my_documents_file() + ".part");  // the file cannot be written
    const ChatEngine::BackupOutcome outcome = engine->backup();
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(read_bytes(my_documents_file()), "older backup");
}

TEST_F(BackupTest, DamagedFileLeavesTheStoreAndChatsUntouched) {
    deliver(u"+447700900123", u"one", 1, u"Ann");
    ASSERT_TRUE(engine->update_chats(false, false));
    const std::vector<std::string> stored = store_contents();
    const std::string damaged = device.path("My Documents/damaged.html");
    // Four contents that must each be rejected: tags left open, a document with no body, text that
    // is not markup, and an empty file.
    for (const std::string& content : {std::string("<html><body><p><p title='x'"), std::string("<html><head/></html>"),
                                       std::string("not xml at all"), std::string()}) {
        std::ofstream(damaged, std::ios::trunc) << content;
        recorder.events.clear();
        EXPECT_FALSE(engine->restore(u"/My Documents/damaged.html")) << content;
        // A failed restore must remove nothing, which means no events, the same store and the same
        // single chat after every case.
        EXPECT_TRUE(recorder.events.empty());
        EXPECT_EQ(store_contents(), stored);
        EXPECT_EQ(engine->chats.size(), 1u);
    }
    // A missing file and an empty path fail in the same way and also leave the store alone.
    EXPECT_FALSE(engine->restore(u"/My Documents/missing.html"));
    EXPECT_FALSE(engine->restore(u""));
    EXPECT_EQ(store_contents(), stored);
}

}  // namespace
}  // namespace threadly
