/*
 * Checks the single-instance hand-over: a second process calls send_copy_data with the class name,
 * and the running instance's window receives the bytes as WM_COPYDATA. The second process is this
 * same test binary, started again with a gtest filter. Environment variables give it the device
 * root, the text and the expected outcome, while the parent dispatches its queue until the child
 * exits. Further tests cover a peer check that refuses a sender, a socket file left behind, the
 * owner-only run folder and its socket path, a hashed folder under XDG_RUNTIME_DIR for long roots,
 * and the exclusivity of InstanceLock.
 */
#include "device/device_root.h"
#include "device/screen/single_instance.h"
#include "tests/screen/screen_fixture.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

// Declared so posix_spawn can pass the current environment, including the variables set just
// before, to the child.
extern char** environ;

namespace threadly::testing {
namespace {

using namespace device;
namespace fs = std::filesystem;

// One class name is shared by the receiving window, send_copy_data and socket_path, so all three
// meet at the same socket.
constexpr char kClass[] = "VeneerClass_Threadly";

// The second process: this test program again, running only the child test below.
pid_t start_second_instance(const std::string& root, const std::string& text, bool expect_refusal) {
    // argv carries only the gtest filter, so the root, text and expected outcome travel to the
    // child through the environment.
    setenv("THREADLY_CHILD_ROOT", root.c_str(), 1);
    setenv("THREADLY_CHILD_TEXT", text.c_str(), 1);
    setenv("THREADLY_CHILD_EXPECT", expect_refusal ? "refused" : "taken", 1);
    // Reading /proc/self/exe starts the very binary that is running now.
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SecondInstance.HandsItsCommandLineOver";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ);
    // Only the root is unset because the child test reads the other two variables only when the
    // root is set, so this process skips it again.
    unsetenv("THREADLY_CHILD_ROOT");
    // -1 tells run_second_instance that no child was started.
    return rc == 0 ? pid : -1;
}

TEST(SecondInstance, HandsItsCommandLineOver) {
    const char* root = std::getenv("THREADLY_CHILD_ROOT");
    // In a normal run the variable is absent and this test skips; it only does work as the spawned
    // child.
    if (!root) GTEST_SKIP() << "run by the single-instance tests as their second process";
    device::set_root(root);
    const std::string text = std::getenv("THREADLY_CHILD_TEXT");
    // send_copy_data returns true only when a running instance accepted the data, which the
    // parent's handler signals with result 1.
    const bool taken = send_copy_data(kClass, 0, text.data(), std::uint32_t(text.size()));
    EXPECT_EQ(taken, std::string(std::getenv("THREADLY_CHILD_EXPECT")) == "taken");
}

class SingleInstanceTest : public ScreenTest {
protected:
    // Clears any refusing check a test installed so it cannot affect later tests in this process.
    ~SingleInstanceTest() override { set_peer_check(nullptr); }

    void open_instance() {
        // Records the payload of each WM_COPYDATA and returns 1 as the answer; other messages
        // return false and go on to default_window_proc.
        handler = [this](Window, std::uint32_t m, std::uintptr_t, std::intptr_t lp, std::intptr_t& result) {
            if (m != WM_COPYDATA) return false;
            const auto* cds = reinterpret_cast<const CopyDataStruct*>(lp);
            received.emplace_back(static_cast<const char*>(cds->bytes), cds->size);
            result = 1;
            return true;
        };
        open_window(kClass);
    }

    // Runs the second process to its end while this one serves its queue.
    int run_second_instance(const std::string& text, bool expect_refusal) {
        // waitpid with WNOHANG is polled from pump_until, so the parent keeps dispatching the
        // WM_COPYDATA that the child waits on; waiting for the child without pumping would leave
        // both stuck until the 10 s guard.
        const pid_t pid = start_second_instance(device_.root(), text, expect_refusal);
        if (pid < 0) return -1;
        int status = -1;
        EXPECT_TRUE(pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
        // A gtest child exits non-zero when its EXPECT_EQ fails, so 0 here means the child saw the
        // expected outcome.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> received;
};

TEST_F(SingleInstanceTest, ASecondProcessHandsItsCommandLineToTheRunningOne) {
    open_instance();
    // The empty string is included: zero bytes must still arrive as exactly one, empty, message.
    for (const std::string text : {"", "open:+441234567890", "message"}) {
        SCOPED_TRACE(text);
        received.clear();
        ASSERT_EQ(run_second_instance(text, false), 0);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], text);
    }
}

TEST_F(SingleInstanceTest, AForeignPeerIsRefusedAndTheInstanceUnchanged) {
    open_instance();
    std::atomic<int> asked{0};
    // The check gets the peer's uid and pid; returning false refuses it, so the child must see
    // send_copy_data return false and nothing may reach the window.
    set_peer_check([&](uid_t, pid_t) {
        ++asked;
        return false;
    });
    ASSERT_EQ(run_second_instance("message", true), 0);
    EXPECT_EQ(asked.load(), 1);
    // Drains the queue first so that a WM_COPYDATA still pending would show up in received.
    drain();
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(is_window(window));
}

TEST_F(SingleInstanceTest, NoInstanceMeansNoHandOver) {
    // The window system runs but no window of kClass exists, so there is nobody to hand over to.
    start();
    const std::string text = "message";
    EXPECT_FALSE(send_copy_data(kClass, 0, text.data(), std::uint32_t(text.size())));
}

TEST_F(SingleInstanceTest, ASocketLeftByADeadProcessIsCleanedUp) {
    // A socket file with nobody behind it, as a killed instance leaves it.
    const std::string path = socket_path(kClass);
    ASSERT_FALSE(path.empty());
    {
        // Binding creates the socket file and closing leaves it with no listener, which is the
        // state a killed instance leaves behind.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    start();
    EXPECT_FALSE(send_copy_data(kClass, 0, "x", 1));
    // Opening the instance must still succeed on the path the leftover file took.
    open_instance();
    std::atomic<bool> taken{false};
    // send_copy_data waits for the answer, so it runs on its own thread while this thread pumps
    // the queue.
    std::thread second([&] { taken = send_copy_data(kClass, 0, "again", 5); });
    ASSERT_TRUE(pump_until([&] { return received.size() == 1; }));
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(received[0], "again");
}

TEST_F(SingleInstanceTest, TheRunFolderIsTheOwnersOnly) {
    const std::string folder = run_folder();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Only the owner may read, write or enter the run folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(socket_path(kClass), folder + "/" + kClass + ".sock");
    // A class name containing ".." must not lead the socket path out of the run folder.
    EXPECT_EQ(socket_path("../evil").find(".."), std::string::npos);

    // A run folder that is a link to somewhere else is not used.
    fs::remove_all(folder);
    // With the run folder replaced by a directory symlink, both run_folder and socket_path return
    // empty.
    fs::create_directories(device_.root() + "/elsewhere");
    fs::create_directory_symlink(device_.root() + "/elsewhere", folder);
    EXPECT_EQ(run_folder(), "");
    EXPECT_EQ(socket_path(kClass), "");
}

TEST_F(SingleInstanceTest, ARootTooLongForASocketGetsAHashedFolder) {
    const std::string runtime = device_.root() + "/runtime";
    fs::create_directories(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // 120 extra characters make the root longer than sun_path can hold, which forces the hashed
    // folder.
    const std::string long_root = device_.root() + "/" + std::string(120, 'r');
    device::set_root(long_root);
    fs::create_directories(long_root);
    const std::string path = socket_path(kClass);
    // The variable is unset right after the lookup so later tests do not see it.
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(runtime + "/threadly-", 0), 0u) << path;
    // The path must fit in sun_path, and its folder is owner-only like the normal run folder.
    EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path));
    struct stat st {};
    ASSERT_EQ(stat(fs::path(path).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Another phone hashes elsewhere.
    device::set_root(long_root + "2");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_NE(socket_path(kClass), path);
    unsetenv("XDG_RUNTIME_DIR");
    // Restores the fixture's own root for the rest of this process.
    device::set_root(device_.root());
}

TEST_F(SingleInstanceTest, TheLockIsHeldByOneAtATime) {
    auto first = std::make_unique<InstanceLock>(kClass);
    ASSERT_TRUE(first->held());
    std::atomic<bool> second_held{false};
    std::thread second([&] {
        InstanceLock lock(kClass);
        second_held = lock.held();
    });
    // This check runs while the first lock still exists. The second held() can only become true
    // after the join below if its constructor waits for the first lock to be destroyed.
    EXPECT_FALSE(second_held.load());  // cannot get it while the first holds it
    first.reset();
    second.join();
    EXPECT_TRUE(second_held.load());
}

}  // namespace
}  // namespace threadly::testing
