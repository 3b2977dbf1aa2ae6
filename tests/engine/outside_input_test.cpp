// The phone's and the engine's command lines given input from outside that is too
// large or damaged: refused or set aside, never run unbounded or trusted.
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

namespace threadly {
namespace {

using testing::run_tool;

// The helpers return the exit status rather than asserting, so the tests can check which code a
// refusal gives.
class OutsideInputTest : public ::testing::Test {
protected:
    int phone(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
        args.insert(args.begin(), {"--root", device.root()});
        return run_tool("threadly-phone", args, out, err);
    }
    int engine(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
        args.insert(args.begin(), {"--root", device.root()});
        return run_tool("threadly-engine", args, out, err);
    }

    testing::ScratchDevice device;
};

// Each case must be refused with status 2, nothing on stdout and one stderr line holding the
// message. The values 18446744073709551615 (2^64 − 1) and 9223372036854775808 (2^63) check that an
// overflowing count is reported as over the limit, not wrapped.
TEST_F(OutsideInputTest, SeedCountsBeyondTheirLimitsAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // empty: accepted
    } cases[] = {
        {{"--messages", "10000001", "--correspondents", "5"}, "--messages is at most 10000000"},
        {{"--messages", "18446744073709551615", "--correspondents", "5"}, "--messages is at most 10000000"},
        {{"--messages", "5", "--correspondents", "6"}, "--correspondents is at most --messages (5)"},
        {{"--messages", "0", "--correspondents", "1"}, "--correspondents is at most --messages (0)"},
        {{"--messages", "10000000", "--correspondents", "1000001"}, "--correspondents is at most 1000000"},
        {{"--messages", "5", "--correspondents", "5", "--contacts", "1000001"}, "--contacts is at most 1000000"},
        {{"--messages", "5", "--correspondents", "5", "--contacts", "9223372036854775808"},
         "--contacts is at most 1000000"},
        {{"--messages", "5"}, "seed needs --correspondents M (at least 1)"},
        {{"--messages", "5", "--correspondents", "5", "--contacts", "3"}, ""},
        {{"--contacts", "2"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"seed"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out, err;
        const int status = phone(args, &out, &err);
        const std::string what = ::testing::PrintToString(c.args);
        // An empty error string marks a case that must succeed silently.
        if (*c.error == '\0') {
            EXPECT_EQ(status, 0) << what << err;
            EXPECT_EQ(err, "") << what;
            continue;
        }
        EXPECT_EQ(status, 2) << what;
        EXPECT_EQ(out, "") << what;
        EXPECT_NE(err.find(c.error), std::string::npos) << what << err;
        // The first line end is the last character only when stderr is a single line.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << what << err;  // one line
    }
}

// Sync writes the cache, a byte of it is altered, and then the engine must not show the altered
// number.
TEST_F(OutsideInputTest, ACacheChangedAfterItWasWrittenIsNotShown) {
    ASSERT_EQ(phone({"deliver", "--from", "+15550000001", "a"}), 0);
    ASSERT_EQ(phone({"deliver", "--from", "+15550000002", "b"}), 0);
    ASSERT_EQ(engine({"sync"}), 0);
    const std::string cache_file = device.app_dir() + "/cache";
    std::string cache;
    {
        std::ifstream in(cache_file, std::ios::binary);
        cache.assign(std::istreambuf_iterator<char>(in), {});
    }
    // One digit of the first chat's number, as the file spells it, becomes another.
    const std::string digits("5\0" "5\0" "5\0" "0\0" "0\0" "0\0" "0\0" "0\0" "0\0" "1\0", 20);
    const std::size_t at = cache.find(digits);
    ASSERT_NE(at, std::string::npos);
    // Offset 18 is the last digit, so "5550000001" becomes "5550000007".
    cache[at + 18] = '7';
    std::ofstream(cache_file, std::ios::binary | std::ios::trunc) << cache;

    std::string out, err;
    ASSERT_EQ(engine({"sync", "--json"}, &out, &err), 0) << err;
    EXPECT_EQ(out.find("5550000007"), std::string::npos) << out;
    std::string keys;
    const std::regex key("\"key\":\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), key); it != std::sregex_iterator(); ++it)
        keys += (*it)[1].str() + " ";
    // Both chats are still listed under their true keys, so the engine still lists the chat whose
    // cached number was altered.
    EXPECT_EQ(keys, "5550000002 5550000001 ") << out;
}

}  // namespace
}  // namespace threadly
