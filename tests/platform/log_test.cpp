/*
 * Tests the log, which a DWORD value named Log in the registry switches on and off. When on, the
 * log writes UTF-16LE text with a byte order mark to a file in Temp, and switching it on again
 * starts a new, truncated file. gluck writes its message and ends the process with
 * kGluckExitStatus.
 */
#include "platform/log.h"
#include "platform/registry.h"
#include "tests/support/scratch_device.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace threadly {
namespace {

// The key holding the Log value that switches logging.
constexpr char16_t kOrvano[] = u"HKEY_CURRENT_USER\\Software\\Orvano";

using testing::read_bytes;
using testing::utf16le;
using testing::utf16le_file;

class LogTest : public ::testing::Test {
protected:
    testing::ScratchDevice device;
    std::string log_file() const { return device.path("Temp/test_platform.txt"); }
};

TEST_F(LogTest, SwitchedOffWritesNothing) {
    log() << u"invisible " << 5 << u"\n";
    EXPECT_FALSE(log().is_file());
    EXPECT_FALSE(std::filesystem::exists(log_file()));
}

TEST_F(LogTest, SwitchingOnStartsAFreshFileWithByteOrderMark) {
    // Written while off, so it must not reach the file.
    log() << u"before\n";
    ASSERT_TRUE(reg_write_dword(kOrvano, u"Log", 1));
    log() << u"len:" << 42 << u" ratio " << 0.5 << u"\n";
    EXPECT_TRUE(log().is_file());
    // A double is written with six decimals, so 0.5 appears as 0.500000.
    EXPECT_EQ(read_bytes(log_file()), utf16le_file(u"len:42 ratio 0.500000\n"));

    // Off and on again: a new, truncated file.
    ASSERT_TRUE(reg_write_dword(kOrvano, u"Log", 0));
    log() << u"dropped\n";
    ASSERT_TRUE(reg_write_dword(kOrvano, u"Log", 1));
    log() << u"second " << -7 << u"\n";
    EXPECT_EQ(read_bytes(log_file()), utf16le_file(u"second -7\n"));
}

TEST_F(LogTest, WritesNonAsciiAsUtf16) {
    ASSERT_TRUE(reg_write_dword(kOrvano, u"Log", 1));
    log() << u"Я";
    const std::string bytes = read_bytes(log_file());
    // Two bytes of byte order mark plus one UTF-16 unit, low byte first.
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0x2F);
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 0x04);
}

TEST_F(LogTest, GluckLogsAndEndsTheProcessWithAFailureStatus) {
    ASSERT_TRUE(reg_write_dword(kOrvano, u"Log", 1));
    // gluck ends the process, so it runs in a child, and the parent checks the exit status and the
    // log.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) gluck(u"Singleton is already instantiated", u"Singleton::Singleton()");
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kGluckExitStatus);
    EXPECT_NE(read_bytes(log_file()).find(utf16le(u"Gluck: Singleton is already instantiated @ Singleton::Singleton()\n")),
              std::string::npos);
}

}  // namespace
}  // namespace threadly
