// The phone's and the engine's command lines, driven as a person or script would.
#include "device/message_admin.h"
#include "platform/registry.h"
#include "tests/support/scratch_device.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace threadly {
namespace {

using testing::occurrences;
using testing::run_tool;

// Fixture that runs both command-line tools against one scratch device, so every call in a test
// shares the same message store and registry.
class ToolsTest : public ::testing::Test {
protected:
    // Puts "--root" and the scratch root in front of the arguments so the tool works on this
    // device. It checks the exit status, which defaults to 0, and shows stderr on a mismatch.
    // Stdout is returned even when the status differs.
    std::string phone(std::vector<std::string> args, int expected_status = 0) {
        args.insert(args.begin(), {"--root", device.root()});
        std::string out, err;
        EXPECT_EQ(run_tool("threadly-phone", args, &out, &err), expected_status) << err;
        return out;
    }
    std::string engine(std::vector<std::string> args, int expected_status = 0) {
        args.insert(args.begin(), {"--root", device.root()});
        std::string out, err;
        EXPECT_EQ(run_tool("threadly-engine", args, &out, &err), expected_status) << err;
        return out;
    }
    // 9999 comes back whenever the read leaves the value as it was, and no count a test expects is
    // 9999.
    std::uint32_t unread_count() {
        std::uint32_t value = 9999;
        reg_read_dword(u"HKEY_CURRENT_USER\\System\\State\\Messages\\SMS\\Unread", u"Count", value);
        return value;
    }

    testing::ScratchDevice device;
};

TEST_F(ToolsTest, DeliveredMessagesShowUpInSync) {
    // The tool prints the new message's id as 26 lowercase hex digits and a newline, which the
    // regex checks. Later calls use the first 26 characters as the id.
    const std::string id = phone({"deliver", "--from", "+44 7700 900123", "--name", "Ann", "--time",
                                  "2024-05-01T12:34:00", "Hello 🙂"});
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{26}\n")));
    // "+44 7700 900123" and "07700900123" both map to the key "7700900123", so the two messages
    // form one chat. That is why the key appears once and the chat's unread count is 2.
    phone({"deliver", "--from", "07700900123", "Second"});
    EXPECT_EQ(unread_count(), 2u);
    const std::string json = engine({"sync", "--json"});
    EXPECT_EQ(occurrences(json, "\"key\":\"7700900123\""), 1u);
    EXPECT_NE(json.find("\"name\":\"Ann\""), std::string::npos);
    EXPECT_NE(json.find("{\"id\":\"" + id.substr(0, 26) +
                        "\",\"folder\":0,\"incoming\":true,\"unread\":true,\"report\":0,\"text\":\"Hello 🙂\","
                        "\"time\":\"2024-05-01T12:34:00\"}"),
              std::string::npos)
        << json;
    // The chat's own unread count agrees with the registry's count of 2.
    EXPECT_NE(json.find("\"unread\":2,\"contact_oid\":-1"), std::string::npos);

    // Marking the first message read drops the count to 1. Deleting that already-read message then
    // leaves the count at 1 and one line in the list.
    phone({"store", "mark-read", id.substr(0, 26)});
    EXPECT_EQ(unread_count(), 1u);
    phone({"store", "delete", id.substr(0, 26)});
    EXPECT_EQ(unread_count(), 1u);
    EXPECT_EQ(occurrences(phone({"store", "list"}), "\n"), 1u);
    // Deleting an id that is already gone exits with status 1.
    phone({"store", "delete", id.substr(0, 26)}, 1);
}

TEST_F(ToolsTest, StoreAddCoversEveryFolderAndReportsArriveAsReports) {
    // The sent message has two recipients, so it belongs to two chats. The two reports below, one
    // of them --failed, are stored with the DR and NDR message classes.
    phone({"store", "add", "--folder", "sent", "--to", "+15550000001,+15550000002", "--time", "2024-05-01T10:00Z", "to both"});
    phone({"store", "add", "--folder", "drafts", "draft"});
    phone({"store", "add", "--folder", "outbox", "--to", "+15550000003", "queued"});
    phone({"deliver-report", "--for", "+15550000001", "Message to +15550000001 delivered 2024-05-01 12:00"});
    phone({"deliver-report", "--for", "+15550000002", "--failed", "Not delivered"});
    const std::string list = phone({"store", "list", "--json"});
    EXPECT_EQ(occurrences(list, "REPORT.IPM.SMStext.DR\""), 1u);
    EXPECT_EQ(occurrences(list, "REPORT.IPM.SMStext.NDR\""), 1u);
    EXPECT_EQ(occurrences(list, "\"folder\":\"drafts\""), 1u);
    EXPECT_EQ(occurrences(phone({"store", "list", "--folder", "sent"}), "\n"), 1u);
    const std::string sync = engine({"sync", "--json"});
    // The sent message in two chats, each with its report; the draft without recipient nowhere.
    EXPECT_EQ(occurrences(sync, "\"text\":\"to both\""), 2u);
    EXPECT_EQ(occurrences(sync, "\"report\":1"), 1u);
    EXPECT_EQ(occurrences(sync, "\"report\":2"), 1u);
    EXPECT_EQ(occurrences(sync, "\"text\":\"draft\""), 0u);
    // The outbox message has a recipient, so unlike the draft it is synced.
    EXPECT_EQ(occurrences(sync, "\"text\":\"queued\""), 1u);
}

TEST_F(ToolsTest, SentMessageIsTransmittedWithADeliveryReport) {
    // SMSDeliveryNotify is set to 1 before the send, which is why a DR report shows up after
    // transmission.
    phone({"reg", "set", "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Inbox\\Settings", "SMSDeliveryNotify", "--dword", "1"});
    engine({"send", "--to", "+15550000001", "hi there"});
    // The messaging program runs in the background; transmitting again is harmless.
    phone({"transmit"});
    const std::string list = phone({"store", "list", "--json"});
    // After transmission the outbox is empty and exactly one sent message exists.
    EXPECT_EQ(occurrences(list, "\"folder\":\"outbox\""), 0u);
    EXPECT_EQ(occurrences(list, "\"folder\":\"sent\""), 1u);
    EXPECT_EQ(occurrences(list, "REPORT.IPM.SMStext.DR"), 1u);
    const std::string sync = engine({"sync", "--json"});
    // The chat key drops the leading "+1" of "+15550000001".
    EXPECT_EQ(occurrences(sync, "\"key\":\"5550000001\""), 1u);
}

TEST_F(ToolsTest, SeedIsRealisticAndDeterministic) {
    // Two fresh devices are seeded with the same arguments and must list the same messages. Ids
    // are stripped by the regex before comparing, since only they may differ.
    phone({"seed", "--messages", "400", "--correspondents", "30", "--seed", "7"});
    const std::string first = phone({"store", "list", "--json"});
    testing::ScratchDevice other;
    std::string again, err;
    // A null output pointer discards the seed command's stdout.
    ASSERT_EQ(run_tool("threadly-phone", {"--root", other.root(), "seed", "--messages", "400", "--correspondents", "30",
                                          "--seed", "7"},
                       nullptr, &err),
              0)
        << err;
    ASSERT_EQ(run_tool("threadly-phone", {"--root", other.root(), "store", "list", "--json"}, &again), 0);
    auto without_ids = [](const std::string& s) { return std::regex_replace(s, std::regex("\"id\":\"[0-9a-f]+\""), ""); };
    EXPECT_EQ(without_ids(first), without_ids(again));
    for (const char* folder : {"inbox", "sent", "drafts", "outbox"})
        EXPECT_GT(occurrences(first, std::string("\"folder\":\"") + folder + "\""), 0u) << folder;
    EXPECT_GT(occurrences(first, "REPORT.IPM.SMStext.DR"), 0u);
    // Needs a "to" array whose first recipient object is followed by a second one.
    EXPECT_TRUE(std::regex_search(first, std::regex("\"to\":\\[\\{[^\\]]*\\},\\{")));  // several recipients
    // The seeded text must include Cyrillic letters and an emoji.
    EXPECT_TRUE(std::regex_search(first, std::regex("[А-Яа-я]")));
    EXPECT_NE(first.find("🙂"), std::string::npos);
    EXPECT_TRUE(std::regex_search(first, std::regex("\"address\":\"[A-Za-z]+\"")));  // an alphanumeric sender
    EXPECT_TRUE(std::regex_search(first, std::regex("\"address\":\"0[0-9 ]+\"")));    // a national spelling
    EXPECT_TRUE(std::regex_search(first, std::regex("\"address\":\"\\+[0-9 ()-]+\"")));  // an international one
}

// A first sync prints what its pass read; a second one, starting from the cache, reads
// every message again. Enough messages that both keep their lines in temporary files,
// with messages filed in several chats.
TEST_F(ToolsTest, SyncPrintsTheSameFromItsFirstPassAndFromTheCache) {
    phone({"seed", "--messages", "20000", "--correspondents", "300", "--seed", "3"});
    const std::string first = engine({"sync"});
    // The first sync must leave a cache file, which the second sync starts from.
    ASSERT_TRUE(std::filesystem::exists(device.app_dir() + "/cache"));
    const std::string warm = engine({"sync"});
    EXPECT_EQ(first, warm);
    std::size_t message_lines = 0, full_lines = 0;
    std::istringstream lines(first);
    // A full message line has two spaces, a 26-digit hex id, a folder from 0 to 3, a two-character
    // marker, a second-precision timestamp and then the text. All fields are tab-separated.
    const std::regex full("  [0-9a-f]{26}\t[0-3]\t[<>][* ]\t\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\t.*");
    for (std::string line; std::getline(lines, line);) {
        // Only lines starting with two spaces count as message lines; every other line is skipped.
        if (line.rfind("  ", 0) != 0) continue;
        ++message_lines;
        full_lines += std::regex_match(line, full) ? 1 : 0;
    }
    EXPECT_GT(message_lines, 20000u);  // a message sent to several is filed once for each
    EXPECT_EQ(full_lines, message_lines);
}

TEST_F(ToolsTest, WatchPrintsEventsAndAlertsAsJsonLines) {
    phone({"deliver", "--from", "+15550000001", "first"});
    // One pass with a one-second interval. The output is JSON lines: a ready line with a chat
    // count of 1, an alert object, and the delivered text.
    const std::string out = engine({"watch", "--passes", "1", "--interval", "1"});
    EXPECT_NE(out.find("{\"ready\":true,\"chats\":1}\n"), std::string::npos);
    EXPECT_NE(out.find("{\"alert\":{"), std::string::npos);
    EXPECT_NE(out.find("\"text\":\"first\""), std::string::npos);
}

TEST_F(ToolsTest, CacheCommandShowsWhatTheEngineWrote) {
    phone({"deliver", "--from", "+15550000001", "a"});
    phone({"store", "add", "--folder", "sent", "--to", "+15550000001", "b"});
    engine({"sync"});
    const std::string cache = device.app_dir() + "/cache";
    const std::string json = engine({"cache", cache, "--json"});
    // The cache holds one chat with one unread message. Folder 0 appears once, for the delivered
    // message, and folder 1 once, for the sent one.
    EXPECT_NE(json.find("\"key\":\"5550000001\",\"unread\":1"), std::string::npos) << json;
    EXPECT_EQ(occurrences(json, "\"folder\":0"), 1u);
    EXPECT_EQ(occurrences(json, "\"folder\":1"), 1u);
    {
        // Opening with "r+b" overwrites the first byte in place and keeps the rest of the file.
        std::FILE* f = std::fopen(cache.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fputc(2, f);  // version 2
        std::fclose(f);
    }
    std::string out, err;
    // With that first byte changed, loading fails: exit status 1, "load_cache failed" on stderr
    // and nothing on stdout.
    EXPECT_EQ(run_tool("threadly-engine", {"cache", cache}, &out, &err), 1);
    EXPECT_NE(err.find("load_cache failed"), std::string::npos);
    EXPECT_TRUE(out.empty());
}

TEST_F(ToolsTest, BadCommandLinesAreUsageErrors) {
    // Usage errors exit with status 2: no sender, an unparsable --time, an unknown folder, a
    // non-hex id and cache without a path. "--help" prints the usage text with status 0.
    phone({"deliver", "text without sender"}, 2);
    phone({"deliver", "--from", "1", "--time", "yesterday", "x"}, 2);
    phone({"store", "add", "--folder", "trash", "x"}, 2);
    phone({"store", "delete", "zz"}, 2);
    engine({"cache"}, 2);
    EXPECT_NE(phone({"seed", "--help"}).find("usage: threadly-phone seed"), std::string::npos);
}

}  // namespace
}  // namespace threadly

namespace threadly {
namespace {

TEST_F(ToolsTest, BackupAndRestoreFromTheCommandLine) {
    phone({"deliver", "--from", "+44 7700 900123", "--name", "Ann", "Hello"});
    phone({"deliver", "--from", "+15550001111", "Second chat"});
    // The backup command prints the path of the file it wrote under My Documents, followed by a
    // newline.
    const std::string path = engine({"backup"});
    EXPECT_EQ(path, device.path("My Documents/Threadly backup.html") + "\n");
    // A backup copied off the phone is copied back on before it is restored.
    const std::string outside = device.app_dir() + "/copy.html";
    // The trailing newline is cut from the printed path before copying.
    std::filesystem::copy_file(path.substr(0, path.size() - 1), outside);
    phone({"deliver", "--from", "+15550002222", "Third chat, after the backup"});
    // The third chat arrived after the backup. Restore prints 2, and sync then shows only the two
    // backed-up chats, so restoring replaces the current chats instead of adding to them.
    EXPECT_EQ(engine({"restore", outside}), "2\n");
    EXPECT_EQ(occurrences(engine({"sync", "--json"}), "\"key\""), 2u);

    // A truncated HTML file makes restore exit with 1 and report "nothing was changed". The two
    // chats are still there afterwards.
    std::ofstream(device.app_dir() + "/bad.html") << "<html><body>";
    std::string out, err;
    EXPECT_EQ(run_tool("threadly-engine", {"--root", device.root(), "restore", device.app_dir() + "/bad.html"}, &out, &err),
              1);
    EXPECT_NE(err.find("nothing was changed"), std::string::npos);
    EXPECT_EQ(occurrences(engine({"sync", "--json"}), "\"key\""), 2u);
}

}  // namespace
}  // namespace threadly
