// Registry notifications that start a program: what the registry keeps, which writes
// start the registered program (detached, with the registering process's phone and
// screen), and which start nothing.
#include "device/device_root.h"
#include "device/notifications.h"
#include "device/registry_db.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace device {
namespace {

constexpr char16_t kName[] = u"Test.message";
constexpr char16_t kKey[] = u"System\\State\\Messages\\SMS\\Unread";

class NotificationsTest : public ::testing::Test {
protected:
    NotificationsTest() {
        // The program writes what it was started with, then waits while a file exists.
        script_ = phone_.root() + "/../started.sh";
        std::ofstream(script_) << "#!/bin/sh\n"
                                  "echo \"$@|$THREADLY_DEVICE_ROOT|$SDL_VIDEODRIVER\" >> \"$(dirname \"$0\")/started.txt\"\n"
                                  "while [ -e \"$(dirname \"$0\")/hold\" ]; do sleep 0.05; done\n";
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
        output_ = phone_.root() + "/../started.txt";
        hold_ = phone_.root() + "/../hold";
    }

    NotifyRegistration registration(std::uint32_t flags = kNoNameOnCommandLine) {
        NotifyRegistration r;
        r.hive = Hive::CurrentUser;
        r.key = kKey;
        r.value = u"Count";
        r.name = kName;
        r.application = u"\"" + to_utf16_ascii(script_) + u"\" message";
        r.flags = flags;
        r.condition = {kCompareNotEqual, 0xFFFFFFFFu, 0};
        return r;
    }
    static std::u16string to_utf16_ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    static void set_count(std::uint32_t n) {
        ASSERT_TRUE(registry_write(Hive::CurrentUser, kKey, u"Count", {ValueType::Dword, n, {}}));
    }
    std::vector<std::string> started() {
        std::ifstream in(output_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Waits for that many starts (a guard against hanging, never a measurement).
    bool wait_for_starts(std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started().size() < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    threadly::testing::ScratchDevice phone_;
    std::string script_, output_, hold_;
};

TEST_F(NotificationsTest, TheRegistrationLivesInTheRegistryUntilStopped) {
    EXPECT_FALSE(notification_exists(kName));
    EXPECT_EQ(register_notification(registration()), kNotifyOk);
    EXPECT_TRUE(notification_exists(kName));
    EXPECT_TRUE(registry_key_exists(Hive::LocalMachine, u"System\\Notifications\\Test.message"));
    EXPECT_EQ(register_notification(registration()), kNotifyAlreadyExists);
    EXPECT_EQ(remove_notification(kName), kNotifyOk);
    EXPECT_FALSE(notification_exists(kName));
    EXPECT_FALSE(registry_key_exists(Hive::LocalMachine, u"System\\Notifications\\Test.message"));
    EXPECT_EQ(remove_notification(kName), kNotifyNotFound);
    for (const char16_t* bad : {u"", u"a\\b", u"a/b", u"tab\there"}) {
        NotifyRegistration r = registration();
        r.name = bad;
        EXPECT_EQ(register_notification(r), kNotifyInvalidArgument);
    }
}

TEST_F(NotificationsTest, ARisingCountStartsTheProgramWithThePhoneOfTheRegistration) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(register_notification(registration()), kNotifyOk);
    unsetenv("SDL_VIDEODRIVER");  // the writer's own settings do not count
    set_count(1);
    ASSERT_TRUE(wait_for_starts(1));
    EXPECT_EQ(started()[0], "message|" + root() + "|offscreen");
}

TEST_F(NotificationsTest, WritesThatDoNotRaiseTheCountStartNothing) {
    set_count(3);
    ASSERT_EQ(register_notification(registration()), kNotifyOk);
    set_count(2);  // messages read
    set_count(2);
    set_count(0);
    ASSERT_TRUE(registry_write(Hive::CurrentUser, kKey, u"Other", {ValueType::Dword, 5, {}}));
    ASSERT_TRUE(registry_write(Hive::CurrentUser, u"System\\Elsewhere", u"Count", {ValueType::Dword, 5, {}}));
    // A start that comes marks the end: anything before it would be listed first.
    ASSERT_EQ(remove_notification(kName), kNotifyOk);
    NotifyRegistration r = registration(0);  // the name is added to the command line
    ASSERT_EQ(register_notification(r), kNotifyOk);
    set_count(1);
    ASSERT_TRUE(wait_for_starts(1));
    EXPECT_EQ(started(), std::vector<std::string>{"message Test.message|" + root() + "|"});
}

TEST_F(NotificationsTest, WhileAStartIsComingUpFurtherChangesStartNothingMore) {
    std::ofstream(hold_) << "";
    ASSERT_EQ(register_notification(registration()), kNotifyOk);
    set_count(1);
    ASSERT_TRUE(wait_for_starts(1));
    set_count(2);
    set_count(3);
    // The first start ends without having come up: the next change starts again.
    std::filesystem::remove(hold_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t starts = 0;
    for (std::uint32_t n = 4; starts < 2 && std::chrono::steady_clock::now() < deadline; ++n) {
        set_count(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        starts = started().size();
    }
    EXPECT_EQ(started().size(), 2u);
}

TEST_F(NotificationsTest, ARegistrationWhoseProgramIsGoneIsSkipped) {
    NotifyRegistration r = registration();
    r.application = u"\"" + to_utf16_ascii(phone_.root()) + u"/no-such-program\" message";
    ASSERT_EQ(register_notification(r), kNotifyOk);
    testing::internal::CaptureStderr();
    set_count(1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("no longer exists"), std::string::npos) << errors;
}

}  // namespace
}  // namespace device
