// The contacts through the command lines: threadly-phone edits the address book while
// threadly-engine names the chats after it.
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

// posix_spawn below passes this as the child's environment, so the background tool sees the test
// process's variables as they are at spawn time.
extern char** environ;

namespace threadly {
namespace {

using testing::run_tool;

// A program of the build running in the background, its output going to a file.
class BackgroundTool {
public:
    // Spawns the tool from the build's bin directory with its stdout going to output_file, which
    // is created or truncated with mode 0644, so wait_for never matches text left by an earlier
    // run; stdin and stderr are inherited. If posix_spawn fails, pid_ is 0, started() is false and
    // stop() does nothing.
    BackgroundTool(const std::string& tool, const std::vector<std::string>& args, const std::string& output_file)
        : output_file_(output_file) {
        const std::string program = testing::bin_dir() + "/" + tool;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // argv[0] is the full program path, then the arguments, then the nullptr that posix_spawn
        // needs as its end; the pointers point into program and args, which outlive the call.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // posix_spawn reports failure as a nonzero error number, not -1, so any nonzero result
        // means no child.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // When an ASSERT leaves the test early, the destructor still stops the child, so no watch
    // process outlives its test.
    ~BackgroundTool() { stop(); }

    bool started() const { return pid_ > 0; }
    // Re-reads the whole file on each call, so it sees whatever the child has written so far,
    // which may end in a partial line.
    std::string output() const {
        std::ifstream in(output_file_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Waits (up to a generous limit, for a loaded machine) until the output holds a
    // match of the pattern.
    bool wait_for(const std::regex& pattern) const {
        // Polls every 50 ms until the limit; on a timeout it returns false and leaves the child
        // running.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (std::regex_search(output(), pattern)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Sends SIGTERM and reaps the child. The result is the exit code for a normal exit, or 128
    // plus the signal as a shell reports it: a child killed by this SIGTERM gives 128 + 15 = 143.
    // pid_ is reset, so a later call, such as the destructor's after an explicit stop, returns -1.
    int stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::string output_file_;
    pid_t pid_ = 0;
};

class ContactsToolsTest : public ::testing::Test {
protected:
    // Prepends --root to point the tool at this test's scratch device. A nonzero exit is a
    // non-fatal failure that shows stderr, and stdout is returned either way.
    std::string phone(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", device.root()});
        std::string out, err;
        EXPECT_EQ(run_tool("threadly-phone", args, &out, &err), 0) << err;
        return out;
    }
    std::string engine(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", device.root()});
        std::string out, err;
        EXPECT_EQ(run_tool("threadly-engine", args, &out, &err), 0) << err;
        return out;
    }

    testing::ScratchDevice device;
};

TEST_F(ContactsToolsTest, SyncNamesChatsAfterTheContacts) {
    phone({"deliver", "--from", "+44 7700 900123", "Hello"});
    phone({"deliver", "--from", "+15550001111", "Hi"});
    const std::string oid = phone({"contact", "add", "--first", "Ann", "--last", "Lee", "--home", "07700-900-123"});
    const std::string json = engine({"sync", "--json"});
    // The chat takes the name last name first ("Lee Ann") and the label of the number that
    // matched.
    EXPECT_NE(json.find("\"name\":\"Lee Ann\",\"number\":\"+44 7700 900123\",\"label\":\"home\""), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"contact_oid\":" + oid.substr(0, oid.size() - 1)), std::string::npos);
    // A sender no contact owns keeps an empty name and label.
    EXPECT_NE(json.find("\"name\":\"\",\"number\":\"+15550001111\",\"label\":\"\""), std::string::npos);
}

TEST_F(ContactsToolsTest, ContactEditedDuringWatchRenamesItsChat) {
    phone({"deliver", "--from", "+44 7700 900123", "Hello"});
    const std::string oid = phone({"contact", "add", "--first", "Ann", "--mobile", "07700 900123"});
    const std::string id = oid.substr(0, oid.size() - 1);
    BackgroundTool watch("threadly-engine", {"--root", device.root(), "watch", "--interval", "100"},
                         device.path("Temp/watch.out"));
    ASSERT_TRUE(watch.started());
    // Waiting for the ready line makes sure the edit below comes after watch has read the phone,
    // so the edit shows up as a change event.
    ASSERT_TRUE(watch.wait_for(std::regex("\\{\"ready\":true,\"chats\":1\\}\n"))) << watch.output();

    phone({"contact", "edit", id, "--first", "Anna", "--last", "Berg"});
    // The chat key "7700900123" here is the same chat that "+44 7700 900123" started.
    EXPECT_TRUE(watch.wait_for(std::regex(
        "\\{\"event\":\"ChatChanged\",\"kind\":2,\"index\":0,\"chat\":\"7700900123\",\"name\":\"Berg Anna\","
        "\"label\":\"mobile\"\\}\n")))
        << watch.output();

    // Removing the contact leaves the chat's name; a new contact for a new sender
    // names the chat its first message made.
    phone({"contact", "remove", id});
    // The contact exists before its number's first message arrives. Its --work number, spelled
    // with spaces, comes out labelled "business" in the event.
    phone({"contact", "add", "--company", "Taxi Co", "--work", "+1 555 000 2222"});
    phone({"deliver", "--from", "15550002222", "Your taxi is here"});
    EXPECT_TRUE(watch.wait_for(std::regex("\"chat\":\"5550002222\",\"name\":\"Taxi Co\",\"label\":\"business\"")))
        << watch.output();
    // The result is 0 only if watch handles SIGTERM by exiting normally with status 0.
    EXPECT_EQ(watch.stop(), 0);
    const std::string out = watch.output();
    // Removing the contact must not have produced any event that renamed a chat to an empty name.
    EXPECT_EQ(out.find("\"name\":\"\",\"label\""), std::string::npos) << out;  // never renamed to nothing
}

TEST_F(ContactsToolsTest, SeededContactsOwnSeededNumbersInOtherSpellings) {
    phone({"seed", "--messages", "300", "--correspondents", "25", "--contacts", "40", "--seed", "3"});
    const std::string contacts = phone({"contact", "list", "--json"});
    std::size_t count = 0;
    // Every contact object in the listing starts with this text. Searching again from at + 1 moves
    // past the match just counted.
    for (std::size_t at = contacts.find("{\"oid\":"); at != std::string::npos; at = contacts.find("{\"oid\":", at + 1))
        ++count;
    EXPECT_EQ(count, 40u);
    // At least one mobile number holds a space, a parenthesis or a hyphen.
    EXPECT_TRUE(std::regex_search(contacts, std::regex("\"mobile\":\"[^\"]*[ ()-][^\"]*\"")));  // written with separators
    EXPECT_TRUE(std::regex_search(contacts, std::regex("\"home\":|\"work\":")));             // several numbers
    const std::string json = engine({"sync", "--json"});
    // An oid starting with a digit from 1 to 9 is a nonzero owner, so this counts the chats that a
    // contact names.
    const std::regex owned("\"contact_oid\":[1-9]");
    const std::ptrdiff_t named =
        std::distance(std::sregex_iterator(json.begin(), json.end(), owned), std::sregex_iterator());
    EXPECT_GT(named, 5) << json.substr(0, 2000);
    EXPECT_NE(json.find("\"label\":\"mobile\""), std::string::npos);

    // The same seed gives the same address book.
    testing::ScratchDevice other;
    // A second, separate scratch device seeded with the same arguments must list byte-for-byte the
    // same contacts.
    std::string again;
    ASSERT_EQ(run_tool("threadly-phone", {"--root", other.root(), "seed", "--messages", "300", "--correspondents", "25",
                                          "--contacts", "40", "--seed", "3"}),
              0);
    ASSERT_EQ(run_tool("threadly-phone", {"--root", other.root(), "contact", "list", "--json"}, &again), 0);
    EXPECT_EQ(contacts, again);
}

}  // namespace
}  // namespace threadly
