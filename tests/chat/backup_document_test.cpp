/*
 * Checks the HTML backup round trip. BackupWriter collects chats through begin_chat and
 * add_message and writes a UTF-16LE document with save; read_backup_file and read_backup_buffer
 * parse such a document back into BackupChat records. The heading cases fix how a chat's name,
 * number and label form its bold heading. The read tests show that a document is accepted only as
 * a whole, with each refusal reported as its own BackupReadResult. The save tests show that a
 * failed save leaves an existing backup file as it was.
 */
#include "chat/backup_document.h"
#include "platform/text.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace threadly {
namespace {

namespace fs = std::filesystem;

// time is stored as file time, converted from Unix milliseconds. date_text and time_text are the
// strings the writer prints as date lines and before each message.
Message make_message(FolderIndex folder, std::int64_t unix_ms, std::u16string text, std::uint32_t flags,
                     std::u16string date, std::u16string time) {
    Message m;
    m.folder = folder;
    m.time = unix_ms_to_file_time(unix_ms);
    m.details().text = std::move(text);
    m.flags = flags;
    m.details().date_text = std::move(date);
    m.details().time_text = std::move(time);
    return m;
}

Chat make_chat(std::u16string name, std::u16string number, std::u16string label = u"") {
    Chat c;
    c.name = std::move(name);
    c.number = std::move(number);
    c.label = std::move(label);
    return c;
}

using testing::read_bytes;

// The file as text, decoded from UTF-16LE after its byte-order mark.
std::string as_text(const std::string& bytes) { return to_utf8(testing::from_utf16le_file(bytes)); }

// The folder name carries the process id, so runs in parallel processes use separate folders.
// TearDown removes the folder together with everything saved in it.
class BackupDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("threadly-backup-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = (dir / "Threadly backup.html").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

// The cases show that a space always comes before the label, even an empty one, so an all-empty
// chat gives " ". When name and number overlap, as with "170" and "+49170", only one of them
// appears.
TEST(BackupHeadingTest, NameNumberAndLabel) {
    struct Case {
        std::u16string name, number, label, heading;
    };
    const Case cases[] = {
        {u"Anna", u"+491701234567", u"mobile", u"Anna +491701234567 mobile"},
        {u"", u"+491701234567", u"", u"+491701234567 "},
        {u"Bank", u"", u"", u"Bank "},
        {u"+49 170", u"170", u"home", u"+49 170 home"},
        {u"170", u"+49170", u"", u"+49170 "},
        {u"", u"", u"", u" "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_utf8(backup_heading(make_chat(c.name, c.number, c.label))), to_utf8(c.heading));
}

TEST_F(BackupDocumentTest, WritesTheTranscriptAndReadsItBack) {
    BackupWriter writer;
    writer.begin_chat(make_chat(u"Anna", u"+491701234567", u"mobile"));
    // The Cyrillic text and "<b>&" check that non-ASCII characters pass through unchanged and that
    // markup characters are escaped.
    writer.add_message(make_message(Inbox, 1700000000000, u"Привет <b>&", 0, u"Tuesday", u"10:00"));
    writer.add_message(make_message(SentItems, 1700000060000, u"second\nline", 0x21, u"Tuesday", u"10:01"));
    writer.add_message(make_message(Outbox, 1700090000000, u"next day 😀", 0x28, u"Wednesday", u"11:00"));
    writer.begin_chat(make_chat(u"", u"1234"));
    // An empty body in a second chat checks that an empty text and the Drafts folder survive being
    // read back.
    writer.add_message(make_message(Drafts, 1700000000000, u"", 0x21, u"Tuesday", u"10:00"));
    ASSERT_TRUE(writer.save(path));

    const std::string bytes = read_bytes(path);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the little-endian UTF-16 byte-order mark.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    const std::string text = as_text(bytes);
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
    EXPECT_NE(text.find("<html xmlns=\"http://www.w3.org/1999/xhtml\">"), std::string::npos);
    EXPECT_NE(text.find("<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-16\""), std::string::npos);
    EXPECT_NE(text.find("<title>Threadly backup</title>"), std::string::npos);
    EXPECT_NE(text.find("<b>Anna +491701234567 mobile</b>"), std::string::npos);
    // The attribute holds Unix milliseconds while the message holds file time; reading back
    // converts it again.
    EXPECT_NE(text.find("time=\"1700000000000\""), std::string::npos);
    // The Inbox message with flags 0 is marked "[->]", with ">" escaped as "&gt;".
    EXPECT_NE(text.find("[-&gt;] 10:00 Привет &lt;b&gt;&amp;"), std::string::npos);
    EXPECT_NE(text.find("[&lt;&lt;] 11:00"), std::string::npos);
    // Two messages of one day share a date line; the next day gets its own.
    EXPECT_NE(text.find("<p>Tuesday</p>"), std::string::npos);
    // Counts each occurrence. Anna's two Tuesday messages share one date line and chat 1234 starts
    // its own, which gives 2.
    std::size_t tuesdays = 0;
    for (std::size_t at = text.find("<p>Tuesday</p>"); at != std::string::npos; at = text.find("<p>Tuesday</p>", at + 1))
        ++tuesdays;
    EXPECT_EQ(tuesdays, 2u);  // once in each chat section
    EXPECT_NE(text.find("<p>Wednesday</p>"), std::string::npos);
    // After a successful save no path + ".part" remains; the failed-save test shows this is the
    // temporary name the document is written through.
    EXPECT_FALSE(fs::exists(path + ".part"));
    // Finished chats wait in a temporary file: saved again, the document is the same.
    const std::string again = (dir / "again.html").string();
    ASSERT_TRUE(writer.save(again));
    EXPECT_EQ(read_bytes(again), bytes);

    // Reading back keeps the order of chats and of messages and recovers text, folder, flags and
    // time exactly.
    std::vector<BackupChat> chats;
    ASSERT_EQ(read_backup_file(path, chats), BackupReadResult::Ok);
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0].name, u"Anna");
    EXPECT_EQ(chats[0].number, u"+491701234567");
    ASSERT_EQ(chats[0].messages.size(), 3u);
    EXPECT_EQ(chats[0].messages[0].text, u"Привет <b>&");
    EXPECT_EQ(chats[0].messages[0].folder, Inbox);
    EXPECT_EQ(chats[0].messages[0].flags, 0u);
    EXPECT_EQ(chats[0].messages[0].time, unix_ms_to_file_time(1700000000000));
    EXPECT_EQ(chats[0].messages[1].text, u"second\nline");
    EXPECT_EQ(chats[0].messages[1].flags, 0x21u);
    EXPECT_EQ(chats[0].messages[2].text, u"next day 😀");
    EXPECT_EQ(chats[0].messages[2].folder, Outbox);
    ASSERT_EQ(chats[1].messages.size(), 1u);
    EXPECT_EQ(chats[1].messages[0].text, u"");
    EXPECT_EQ(chats[1].messages[0].folder, Drafts);
}

TEST_F(BackupDocumentTest, FailedSaveLeavesTheEarlierFile) {
    std::ofstream(path) << "earlier backup";
    BackupWriter writer;
    writer.begin_chat(make_chat(u"A", u"1"));
    writer.add_message(make_message(Inbox, 0, u"x", 0, u"d", u"t"));
    // A target folder that does not exist makes save return false.
    EXPECT_FALSE(writer.save((dir / "missing-folder" / "Threadly backup.html").string()));
    fs::create_directories(path + ".part");  // the temporary name is taken: the write fails
    EXPECT_FALSE(writer.save(path));
    // The earlier file survives both failures, so a failed temporary write never reaches the file
    // at path.
    EXPECT_EQ(read_bytes(path), "earlier backup");
}

// A restore replaces the whole store with what it reads: a document it could not give
// back whole is refused before anything is touched, a line that cannot be restored
// included.
TEST(BackupReadTest, ReadsWholeDocumentsAndRefusesAnyLineItCannotRestore) {
    // Messages sit in p elements inside an outer p that carries title and number. A p with no
    // attributes, such as the date line, is skipped. A time of -5, before 1970, is accepted; the
    // report class sets report_kind to 2; group is kept as written. The empty <p/> after the
    // section adds no chat.
    const std::string document =
        "<html><body>"
        "<p><p title='T' number='5'><b>T 5 </b></p>"
        "<p>date line</p>"
        "<p folder='0' time='1000' body='ok' flag='1'>x</p>"
        "<p folder='2' time='-5' body='before 1970' flag='33'/>"
        "<p folder='0' time='7' body='report' flag='0' class='REPORT.IPM.SMStext.NDR'/>"
        "<p folder='1' time='8' body='to two' flag='33' group='0a0b'/>"
        "</p>"
        "<p/>"
        "</body></html>";
    std::vector<BackupChat> chats;
    ASSERT_EQ(read_backup_buffer(document.data(), document.size(), chats), BackupReadResult::Ok);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].name, u"T");
    ASSERT_EQ(chats[0].messages.size(), 4u);
    EXPECT_EQ(chats[0].messages[0].text, u"ok");
    EXPECT_EQ(chats[0].messages[1].text, u"before 1970");
    EXPECT_EQ(chats[0].messages[1].flags, 33u);
    EXPECT_EQ(chats[0].messages[2].report_kind, 2);
    EXPECT_EQ(chats[0].messages[3].group, "0a0b");

    // The opening of a valid section; each bad case appends one or more lines and closes it.
    const std::string section = "<html><body><p><p title='T' number='5'/>";
    // Empty or unclosed input is NotLoaded, a root other than html is NoHtml, a missing body is
    // NoBody, and a section without message lines is NoMessages. Any defect in a line is BadLine:
    // folder 4 or -1, a missing folder or body, a non-numeric time or flag, a time too large to
    // convert or too long to parse, a negative flag, or a class other than the report class.
    const struct {
        std::string text;
        BackupReadResult result;
    } bad[] = {
        {"", BackupReadResult::NotLoaded},
        {"<html><body>", BackupReadResult::NotLoaded},
        {"<other/>", BackupReadResult::NoHtml},
        {"<html><head/></html>", BackupReadResult::NoBody},
        {"<html><body/></html>", BackupReadResult::NoMessages},
        {section + "<p>only a date</p></p></body></html>", BackupReadResult::NoMessages},
        {section + "<p folder='4' time='1000' body='folder out of range' flag='1'/></p></body></html>",
         BackupReadResult::BadLine},
        {section + "<p folder='-1' time='1000' body='negative folder' flag='1'/></p></body></html>",
         BackupReadResult::BadLine},
        {section + "<p time='1000' body='no folder' flag='1'/></p></body></html>", BackupReadResult::BadLine},
        {section + "<p folder='1' time='x' body='bad time' flag='1'/></p></body></html>", BackupReadResult::BadLine},
        {section + "<p folder='1' time='9223372036854775807' body='overflowing time' flag='1'/></p></body></html>",
         BackupReadResult::BadLine},
        {section + "<p folder='1' time='99999999999999999999' body='too long' flag='1'/></p></body></html>",
         BackupReadResult::BadLine},
        {section + "<p folder='1' time='5' flag='1'/></p></body></html>", BackupReadResult::BadLine},
        {section + "<p folder='1' time='5' body='b' flag='-1'/></p></body></html>", BackupReadResult::BadLine},
        {section + "<p folder='1' time='5' body='b' flag='x'/></p></body></html>", BackupReadResult::BadLine},
        {section + "<p folder='0' time='5' body='b' flag='0' class='IPM.Note'/></p></body></html>",
         BackupReadResult::BadLine},
        // One good line does not make a bad one restorable.
        {section + "<p folder='0' time='5' body='good' flag='0'/><p folder='9' time='5' body='b' flag='0'/>"
                   "</p></body></html>",
         BackupReadResult::BadLine},
    };
    for (const auto& c : bad) {
        // A refused read must leave the output as it was; the one placeholder element shows
        // whether the vector was cleared or filled.
        std::vector<BackupChat> untouched(1);
        EXPECT_EQ(read_backup_buffer(c.text.data(), c.text.size(), untouched), c.result) << c.text;
        EXPECT_EQ(untouched.size(), 1u);
    }

    // Deep nesting is no section with messages, and no crash.
    std::string deep = "<html><body>";
    // 100000 nested p elements reach a depth at which unbounded recursion could crash; the read
    // must still finish, with NoMessages.
    for (int i = 0; i < 100000; ++i) deep += "<p>";
    for (int i = 0; i < 100000; ++i) deep += "</p>";
    deep += "</body></html>";
    EXPECT_EQ(read_backup_buffer(deep.data(), deep.size(), chats), BackupReadResult::NoMessages);
}

}  // namespace
}  // namespace threadly
