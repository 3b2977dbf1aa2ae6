// Messages arriving from other processes while the engine polls.
#include "tests/chat/engine_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>

extern char** environ;

namespace threadly {
namespace {

using testing::EngineTest;

// threadly-phone running in the background, its output going to a file.
pid_t start_phone(const std::vector<std::string>& args, const std::string& output) {
    const std::string program = testing::bin_dir() + "/threadly-phone";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptor 1 is opened on the output file, where the deliverer prints the id of
    // each message it delivers, one per line.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn needs a non-const argv ending in nullptr; the strings outlive the spawn call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Returns -1 when the spawn fails, which the test asserts against.
    return rc == 0 ? pid : -1;
}

std::vector<std::string> lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::string hex(const entry_id& id) {
    // Hex text in the same form the deliverers print, so ids from the engine and from the output
    // files compare.
    return device::entry_id_hex(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
}

using ConcurrencyTest = EngineTest;

TEST_F(ConcurrencyTest, ThousandMessagesDeliveredDuringPassesLandOnceInTheirChats) {
    const std::string out_a = device.app_dir() + "/a.txt", out_b = device.app_dir() + "/b.txt";
    // The two senders' numbers are written differently, yet each must land in a chat keyed by its
    // last ten digits.
    const pid_t a = start_phone({"deliver", "--from", "+1 555 000 0001", "--repeat", "600", "from a"}, out_a);
    const pid_t b = start_phone({"deliver", "--from", "015550000002", "--repeat", "400", "from b"}, out_b);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Passes run back to back until both deliverers have ended; the deadline only
    // stops a hung run. A pass that found new messages while a deliverer was still
    // running when it ended read the store in the middle of the deliveries.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    std::map<pid_t, bool> running{{a, true}, {b, true}};
    int passes = 0, passes_amid_deliveries = 0;
    auto still_running = [&] {
        bool any = false;
        for (auto& [pid, alive] : running) {
            int status = 0;
            // WNOHANG returns the pid only once that child has ended; after that alive is false,
            // so the child is reaped once.
            if (alive && waitpid(pid, &status, WNOHANG) == pid) {
                alive = false;
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            any = any || alive;
        }
        return any;
    };
    while (still_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            for (const auto& [pid, alive] : running) {
                if (!alive) continue;
                // Only children still running are killed, then reaped so that none is left behind.
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            FAIL() << "the deliveries did not end before the deadline";
        }
        const bool found = engine->update_chats(true, false);
        ++passes;
        if (found && still_running()) ++passes_amid_deliveries;
    }
    // One last pass after both deliverers have ended picks up whatever arrived after the previous
    // pass.
    engine->update_chats(true, false);
    // At least two passes must have overlapped the deliveries, or the test did not exercise
    // concurrent arrival.
    EXPECT_GE(passes_amid_deliveries, 2) << "passes: " << passes;

    std::map<std::string, std::u16string> expected;  // id -> chat key
    for (const std::string& id : lines(out_a)) expected[id] = u"5550000001";
    for (const std::string& id : lines(out_b)) expected[id] = u"5550000002";
    // 600 plus 400 distinct ids, so no deliverer printed an id twice.
    ASSERT_EQ(expected.size(), 1000u);
    std::map<std::string, int> seen;
    for (const auto& chat : engine->chats) {
        for (const Message& m : chat->messages) {
            ++seen[hex(m.id)];
            // Each message must sit in the chat of the deliverer that printed its id.
            EXPECT_EQ(expected[hex(m.id)], chat->key);
        }
    }
    EXPECT_EQ(seen.size(), 1000u);
    // Each id appears exactly once across all chats, so no pass added a message twice.
    for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
    ASSERT_EQ(engine->chats.size(), 2u);
    EXPECT_EQ(chat(u"5550000001")->unread_count, 600);
    EXPECT_EQ(chat(u"5550000002")->unread_count, 400);
    // No message was ever removed, so passes never dropped a message they had already added.
    for (const testing::RecordedEvent& e : recorder.events) EXPECT_NE(e.kind, MessageRemoved);
    std::uint32_t count = 0;
    ASSERT_TRUE(reg_read_dword(u"HKEY_CURRENT_USER\\System\\State\\Messages\\SMS\\Unread", u"Count", count));
    // The system unread count must match all 1000 delivered messages.
    EXPECT_EQ(count, 1000u);
    RecordProperty("passes", passes);
    RecordProperty("passes_amid_deliveries", passes_amid_deliveries);
}

}  // namespace
}  // namespace threadly
