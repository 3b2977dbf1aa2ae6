// Damaged, read-only and full phones: the tools fail with one clear line instead of
// reading a broken store as an empty one, and nothing the user had is lost.
#include "device/sqlite.h"
#include "tests/support/scratch_device.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

namespace threadly {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;

using testing::read_bytes;

// Replaces the file whole; used to cut the store short and to put the pristine bytes back.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Opening with in|out neither truncates nor creates, so the bytes after the patch stay as they
// were; if the file is missing, nothing is written.
void overwrite(const std::string& path, std::uint64_t offset, const std::string& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out << bytes;
}

// Sets THREADLY_DEVICE_FAULTS for the programs this test starts, and clears it again.
class FaultSwitch {
public:
    // Programs started while a switch lives inherit the variable. The destructor clears it, so
    // each loop iteration's mode ends with that iteration. Copying is deleted so that a copy
    // cannot clear the variable while the original still lives.
    explicit FaultSwitch(const char* mode) { setenv("THREADLY_DEVICE_FAULTS", mode, 1); }
    ~FaultSwitch() { unsetenv("THREADLY_DEVICE_FAULTS"); }
    FaultSwitch(const FaultSwitch&) = delete;
    FaultSwitch& operator=(const FaultSwitch&) = delete;
};

struct Outcome {
    int status = 0;
    std::string out, err;
};

class StorageFaultsTest : public ::testing::Test {
protected:
    // Each test starts from a freshly seeded phone with 500 messages, 20 correspondents and 30
    // contacts.
    void SetUp() override {
        ASSERT_EQ(phone({"seed", "--messages", "500", "--correspondents", "20", "--contacts", "30"}).status, 0);
    }
    Outcome tool(const std::string& name, std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", device.root()});
        Outcome r;
        r.status = run_tool(name, args, &r.out, &r.err);
        return r;
    }
    Outcome phone(std::vector<std::string> args) { return tool("threadly-phone", std::move(args)); }
    Outcome engine(std::vector<std::string> args) { return tool("threadly-engine", std::move(args)); }
    // The whole store as JSON, compared as one string before and after, to show nothing changed.
    std::string store() { return phone({"store", "list", "--json"}).out; }
    std::string backup_path() { return device.path("My Documents/Threadly backup.html"); }
    // One line on stderr, nothing on stdout.
    static void expect_one_line_failure(const Outcome& r, const std::string& mentions, const std::string& what) {
        EXPECT_NE(r.status, 0) << what;
        EXPECT_TRUE(r.out.empty()) << what << ": " << r.out.substr(0, 200);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find(mentions), std::string::npos) << what << ": " << r.err;
    }

    testing::ScratchDevice device;
};

// Leaf pages of the messages table, where a damaged page cuts the listing short.
std::vector<std::int64_t> message_leaf_pages(const std::string& database) {
    // Reads SQLite's dbstat table for the messages table's leaf pages. If the open fails, the list
    // is empty, and the caller's check for at least four pages fails.
    device::Database db;
    std::vector<std::int64_t> pages;
    if (!db.open(database)) return pages;
    device::Statement st(db, "SELECT pageno FROM dbstat WHERE name = 'messages' AND pagetype = 'leaf'");
    while (st.step() == SQLITE_ROW) pages.push_back(st.column_int(0));
    return pages;
}

TEST_F(StorageFaultsTest, ADamagedStoreIsAFailureAndLeavesCacheAndBackupAsTheyWere) {
    ASSERT_EQ(engine({"backup"}).status, 0);
    const std::string good_backup = read_bytes(backup_path());
    const std::string cache = device.app_dir() + "/cache";
    const std::string good_cache = read_bytes(cache);
    ASSERT_FALSE(good_cache.empty());
    const std::string store_file = device.path("messages.db");
    const std::string pristine = read_bytes(store_file);
    // Taken from the pristine file before any damage, so each case can find its pages by these
    // numbers.
    const auto leaves = message_leaf_pages(store_file);
    ASSERT_GE(leaves.size(), 4u);

    // The cases run in order, and each is mended before the next. The first overwrites the file's
    // header and the second keeps its first third.
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"100 bytes over its start", [&] { overwrite(store_file, 0, std::string(100, '\x5a')); }},
        {"cut short", [&] { write_file(store_file, pristine.substr(0, pristine.size() / 3)); }},
        {"a folder in its place",
         [&] {
             fs::remove(store_file);
             fs::create_directory(store_file);
         }},
        {"two damaged pages in the middle",
         [&] {
             // With 4 leaves, entries 2 and 3 of the list are damaged. Page numbers start at 1 and
             // the offset assumes 4096-byte pages, so page 7 starts at byte 6 × 4096 = 24576.
             for (std::size_t i : {leaves.size() / 2, leaves.size() / 2 + 1})
                 overwrite(store_file, static_cast<std::uint64_t>(leaves[i] - 1) * 4096, std::string(4096, '\x33'));
         }},
    };
    for (const auto& c : cases) {
        c.damage();
        expect_one_line_failure(phone({"store", "list"}), "messages.db", std::string("store list: ") + c.name);
        expect_one_line_failure(engine({"sync"}), "messages.db", std::string("sync: ") + c.name);
        expect_one_line_failure(engine({"backup"}), "messages.db", std::string("backup: ") + c.name);
        // A failed command must not have rewritten the backup or the cache.
        EXPECT_TRUE(read_bytes(backup_path()) == good_backup) << c.name;
        EXPECT_TRUE(read_bytes(cache) == good_cache) << c.name;
        // Mended, the phone reads as before.
        fs::remove_all(store_file);
        write_file(store_file, pristine);
        // The same store, mended, syncs again, so the failures above left it usable.
        EXPECT_EQ(engine({"sync"}).status, 0) << c.name;
    }

    // A directory in place of the contacts file must give the same one-line failure, naming
    // contacts.db.
    const std::string contacts = device.path("contacts.db");
    fs::remove(contacts);
    fs::create_directory(contacts);
    expect_one_line_failure(phone({"contact", "list"}), "contacts.db", "contact list with a folder for contacts.db");
}

TEST_F(StorageFaultsTest, NoPhoneIsNeverCreatedOrReadAsAnEmptyOne) {
    // A path next to the scratch device that does not exist; no command may create it.
    const std::string missing = device.path("../no-such-phone");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"store", "list"}, {"contact", "list"}, {"reg", "get", "HKEY_CURRENT_USER\\X", "Y"}}) {
        Outcome r;
        std::vector<std::string> full = {"--root", missing};
        full.insert(full.end(), args.begin(), args.end());
        r.status = run_tool("threadly-phone", full, &r.out, &r.err);
        // args[0] labels the failure with the command's name.
        expect_one_line_failure(r, "no phone at", args[0]);
    }
    Outcome sync;
    sync.status = run_tool("threadly-engine", {"--root", missing, "sync"}, &sync.out, &sync.err);
    expect_one_line_failure(sync, "no phone at", "sync");
    EXPECT_FALSE(fs::exists(missing));

    // A device root that is a file.
    write_file(missing, "not a folder");
    Outcome file_root;
    file_root.status = run_tool("threadly-phone", {"--root", missing, "store", "list"}, &file_root.out, &file_root.err);
    expect_one_line_failure(file_root, "no phone at", "a file as the root");

    Outcome empty;
    // An empty root is a usage error (status 2); only the status is checked here.
    empty.status = run_tool("threadly-phone", {"--root", "", "store", "list"}, &empty.out, &empty.err);
    EXPECT_EQ(empty.status, 2) << empty.err;
}

TEST_F(StorageFaultsTest, ReadOnlyAndFullPhonesRefuseWritesAndKeepEverything) {
    ASSERT_EQ(engine({"backup"}).status, 0);
    const std::string backup = read_bytes(backup_path());
    const std::string before = store();
    for (const char* mode : {"readonly", "full"}) {
        // Each mode lasts one iteration. After the loop no fault is set, so the sync below runs
        // normally.
        FaultSwitch faults(mode);
        const Outcome deliver = phone({"deliver", "--from", "555", "--repeat", "3", "hi"});
        EXPECT_EQ(deliver.status, 1) << mode;
        // A refused delivery prints no id.
        EXPECT_TRUE(deliver.out.empty()) << mode << ": no id of a message that was not stored";
        EXPECT_NE(engine({"restore", backup_path()}).status, 0) << mode;
        EXPECT_NE(engine({"backup"}).status, 0) << mode;
        EXPECT_NE(engine({"send", "--to", "555", "hi"}).status, 0) << mode;
    }
    EXPECT_TRUE(store() == before);
    EXPECT_TRUE(read_bytes(backup_path()) == backup);
    // The unread count is read before a normal sync and compared after it; a half-stored delivery
    // would change it.
    Outcome count = phone({"reg", "get", "HKEY_CURRENT_USER\\System\\State\\Messages\\SMS\\Unread", "Count"});
    EXPECT_EQ(engine({"sync"}).status, 0);
    EXPECT_EQ(phone({"reg", "get", "HKEY_CURRENT_USER\\System\\State\\Messages\\SMS\\Unread", "Count"}).out, count.out);
}

// Each document must be refused with status 1 and no stdout, and the store must end as it began,
// so no case deleted anything first.
TEST_F(StorageFaultsTest, RestoreRefusesWhatItCannotPutBackWholeBeforeDeletingAnything) {
    const std::string before = store();
    std::string deep = "<html><body>";
    for (int i = 0; i < 100000; ++i) deep += "<p>";
    for (int i = 0; i < 100000; ++i) deep += "</p>";
    deep += "</body></html>";
    const struct {
        const char* name;
        std::string document;
    } cases[] = {
        {"no chat sections", "<html><body/></html>"},
        {"100,000 nested elements", deep},
        {"a negative folder",
         "<html><body><p><p title='A' number='123'/><p folder='-1' time='5' body='x' flag='0'/></p></body></html>"},
        {"one good line and a bad time",
         "<html><body><p><p title='A' number='123'/><p folder='0' time='5' body='x' flag='0'/>"
         "<p folder='0' time='x' body='y' flag='0'/></p></body></html>"},
    };
    for (const auto& c : cases) {
        write_file(device.path("Temp/x.html"), c.document);
        // By its device path and by its host path: one check for both.
        for (const std::string& path : {std::string("/Temp/x.html"), device.path("Temp/x.html")}) {
            const Outcome r = engine({"restore", path});
            EXPECT_EQ(r.status, 1) << c.name << " " << path << ": " << r.out;
            EXPECT_TRUE(r.out.empty()) << c.name;
        }
    }
    EXPECT_TRUE(store() == before);
}

// Messages as a backup can give them back: everything but the ids, and numbers as a
// chat knows them (a backup keeps one spelling of a number per chat, so "07064 985 846"
// and "+44 7064 985846" of one correspondent come back alike).
std::vector<std::string> without_ids(const std::string& json) {
    // Keeps only message lines, those holding {"id":". The 7 skips that prefix, and the next quote
    // closes the id, so {"id":"0A","folder":..},  becomes ,"folder":..}. Each name and address
    // value is dropped ("name":"Ann" becomes "name"), and sorting makes order irrelevant.
    std::vector<std::string> lines;
    std::stringstream in(json);
    const std::regex number("\"(name|address)\":\"[^\"]*\"");
    for (std::string line; std::getline(in, line);) {
        const auto id = line.find("{\"id\":\"");
        if (id == std::string::npos) continue;
        line = line.substr(line.find('"', id + 7) + 1);
        if (!line.empty() && line.back() == ',') line.pop_back();
        lines.push_back(std::regex_replace(line, number, "\"$1\""));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(StorageFaultsTest, ABackupRoundTripGivesBackTheSameStore) {
    // The seeded phone has delivery reports, drafts to nobody and messages to several
    // numbers: each comes back as it was.
    const std::string before = store();
    // The seeded store must hold delivery reports and a draft with no sender and no recipients
    // before the round trip can show they survive it.
    ASSERT_NE(before.find("REPORT.IPM.SMStext"), std::string::npos);
    ASSERT_NE(before.find("\"folder\":\"drafts\",\"flags\":41,\"incoming\":false,\"unread\":false,\"class\":"
                          "\"IPM.SMStext\",\"from\":{\"name\":\"\",\"address\":\"\"},\"to\":[]"),
              std::string::npos);
    ASSERT_EQ(engine({"backup"}).status, 0);
    const Outcome restore = engine({"restore", backup_path()});
    ASSERT_EQ(restore.status, 0) << restore.err;
    const auto after_lines = without_ids(store()), before_lines = without_ids(before);
    std::vector<std::string> lost, gained;
    // The lines are sorted, so set_difference counts duplicates too: two identical messages
    // restored as one still count as one lost.
    std::set_difference(before_lines.begin(), before_lines.end(), after_lines.begin(), after_lines.end(),
                        std::back_inserter(lost));
    std::set_difference(after_lines.begin(), after_lines.end(), before_lines.begin(), before_lines.end(),
                        std::back_inserter(gained));
    // 500 lines confirms that every seeded message was parsed into the comparison.
    EXPECT_EQ(before_lines.size(), 500u);
    EXPECT_TRUE(lost.empty()) << lost.size() << " lost, first: " << (lost.empty() ? "" : lost[0]);
    EXPECT_TRUE(gained.empty()) << gained.size() << " gained, first: " << (gained.empty() ? "" : gained[0]);
}

TEST_F(StorageFaultsTest, CardsCannotTakeTheNamesOfThePhonesOwnFiles) {
    // The phone's own files in any case, My Documents in either case, path separators and "..":
    // inserting or removing a card by any of these names is a usage error.
    for (const char* name : {"messages.db-wal", "registry.db", "Contacts.db-shm", "My Documents", "my documents",
                             "Windows", "Temp", ".hidden", "a/b", "a\\b", ".."}) {
        EXPECT_EQ(phone({"card", "insert", name, "--capacity", "100000000"}).status, 2) << name;
        EXPECT_EQ(phone({"card", "remove", name}).status, 2) << name;
    }
    // After the refusals the phone still syncs, and an ordinary card name is accepted.
    EXPECT_EQ(engine({"sync"}).status, 0);
    EXPECT_EQ(phone({"card", "insert", "SD Card", "--capacity", "100000000"}).status, 0);
}

TEST_F(StorageFaultsTest, MyDocumentsNeverLeavesThePhone) {
    const std::string outside = device.path("../escaped");
    // Values that lead outside the device, are relative or are the root: backup still succeeds and
    // writes to the default path inside the phone.
    for (const char* value : {"/../../escaped", "/..", "relative", "/"}) {
        ASSERT_EQ(phone({"reg", "set", "HKEY_LOCAL_MACHINE\\System\\Explorer\\Shell Folders", "My Documents",
                         "--string", value})
                      .status,
                  0);
        const Outcome backup = engine({"backup"});
        ASSERT_EQ(backup.status, 0) << value << ": " << backup.err;
        EXPECT_EQ(backup.out, backup_path() + "\n") << value;
    }
    EXPECT_FALSE(fs::exists(outside));
    // A folder on an inserted card is accepted, so the values above were refused for where they
    // lead, not ignored.
    ASSERT_EQ(phone({"card", "insert", "SD", "--capacity", "100000000"}).status, 0);
    ASSERT_EQ(phone({"reg", "set", "HKEY_LOCAL_MACHINE\\System\\Explorer\\Shell Folders", "My Documents", "--string",
                     "/SD/Docs"})
                  .status,
              0);
    const Outcome moved = engine({"backup"});
    EXPECT_EQ(moved.out, device.path("SD/Docs/Threadly backup.html") + "\n") << moved.err;
}

// Each command must be a usage error, and the store must stay as it was. 2147483648 is 2^31, one
// past the largest int; 18446744073709551615 is 2^64 − 1.
TEST_F(StorageFaultsTest, OutsideInputIsBoundedAndRefusedBeforeAnyWork) {
    const std::string before = store();
    const struct {
        const char* tool;
        std::vector<std::string> args;
    } refused[] = {
        {"threadly-engine", {"send", "--to", "", "hi"}},
        {"threadly-engine", {"send", "--to", ",,,", "hi"}},
        {"threadly-engine", {"watch", "--interval", "0"}},
        {"threadly-engine", {"watch", "--interval", "18446744073709551615"}},
        {"threadly-phone", {"deliver", "--from", "1", "--repeat", "2147483648", "x"}},
    };
    for (const auto& c : refused) {
        const Outcome r = tool(c.tool, c.args);
        // c.args[0] and c.args[2] name the command and the refused value.
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[2] << ": " << r.err;
    }
    EXPECT_TRUE(store() == before);
}

TEST_F(StorageFaultsTest, PlainTextNeverCarriesControlBytesToTheTerminal) {
    // Sender, name and text carry ESC and BEL bytes and a newline.
    ASSERT_EQ(phone({"deliver", "--from", "555\x1b]0;x\x07", "--name", "Eve\x1b[2J", "red \x1b[31mtext\nline"}).status,
              0);
    const std::string list = phone({"store", "list", "--folder", "inbox"}).out;
    const std::string sync = engine({"sync"}).out;
    for (const std::string* out : {&list, &sync}) {
        EXPECT_EQ(out->find('\x1b'), std::string::npos);
        EXPECT_EQ(out->find('\x07'), std::string::npos);
    }
    // The plain listing shows them escaped, as the text "\x1b" and "\n", rather than dropping
    // them.
    EXPECT_NE(list.find("red \\x1b[31mtext\\nline"), std::string::npos) << list;
}

}  // namespace
}  // namespace threadly
