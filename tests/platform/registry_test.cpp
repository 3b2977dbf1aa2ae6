/*
 * Tests the registry helpers: DWORD and string values are written and read under a hive-prefixed
 * key path, a read of the wrong type fails, and an unknown hive fails every call. The hives are
 * kept apart, and the registry is shared with the separate phone tool, whose changes this process
 * sees.
 */
#include "platform/registry.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

namespace threadly {
namespace {

constexpr char16_t kKey[] = u"HKEY_CURRENT_USER\\Software\\Orvano\\Threadly";

class RegistryTest : public ::testing::Test {
protected:
    testing::ScratchDevice device;
};

TEST_F(RegistryTest, WritesAndReadsBothTypes) {
    ASSERT_TRUE(reg_write_dword(kKey, u"Alerts", 7));
    ASSERT_TRUE(reg_write_string(kKey, u"Skin", u"Ночь"));
    std::uint32_t dword = 0;
    std::u16string text;
    bool flag = false;
    EXPECT_TRUE(reg_read_dword(kKey, u"Alerts", dword));
    EXPECT_EQ(dword, 7u);
    // Any nonzero DWORD reads as true, so 7 gives true.
    EXPECT_TRUE(reg_read_bool(kKey, u"Alerts", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(reg_read_string(kKey, u"Skin", text));
    EXPECT_EQ(text, u"Ночь");
    // Key and value names are case-insensitive, as on the phone.
    EXPECT_TRUE(reg_read_dword(u"HKEY_CURRENT_USER\\software\\orvano\\threadly", u"alerts", dword));
    ASSERT_TRUE(reg_write_dword(kKey, u"Alerts", 0));
    EXPECT_TRUE(reg_read_bool(kKey, u"Alerts", flag));
    EXPECT_FALSE(flag);
    ASSERT_TRUE(reg_write_string(kKey, u"Empty", u""));
    text = u"x";
    // An empty string reads successfully and replaces the old output.
    EXPECT_TRUE(reg_read_string(kKey, u"Empty", text));
    EXPECT_EQ(text, u"");
}

TEST_F(RegistryTest, ReadOfTheWrongTypeFailsAndLeavesTheOutput) {
    ASSERT_TRUE(reg_write_string(kKey, u"Templates", u"hello"));
    ASSERT_TRUE(reg_write_dword(kKey, u"Unread", 3));
    std::uint32_t dword = 42;
    EXPECT_FALSE(reg_read_dword(kKey, u"Templates", dword));
    // A failed read never writes the output, so the caller's default survives.
    EXPECT_EQ(dword, 42u);
    std::u16string text = u"kept";
    EXPECT_FALSE(reg_read_string(kKey, u"Unread", text));
    EXPECT_EQ(text, u"kept");
    EXPECT_FALSE(reg_read_dword(kKey, u"Missing", dword));
    EXPECT_EQ(dword, 42u);
}

TEST_F(RegistryTest, DeletingUnderAMissingKeySucceeds) {
    // Deleting a value under a key that does not exist counts as success.
    EXPECT_TRUE(reg_delete_value(u"HKEY_CURRENT_USER\\No\\Such\\Key", u"Value"));
    ASSERT_TRUE(reg_write_dword(kKey, u"Alerts", 1));
    EXPECT_TRUE(reg_delete_value(kKey, u"Alerts"));
    std::uint32_t dword = 5;
    EXPECT_FALSE(reg_read_dword(kKey, u"Alerts", dword));
    EXPECT_EQ(dword, 5u);
}

TEST_F(RegistryTest, UnknownHiveFailsEveryOperation) {
    // A hive outside the ones supported, so every call below fails.
    const std::u16string path = u"HKEY_CURRENT_CONFIG\\Software";
    std::uint32_t dword = 1;
    std::u16string text;
    bool flag = true;
    EXPECT_FALSE(reg_write_dword(path, u"A", 1));
    EXPECT_FALSE(reg_write_string(path, u"A", u"x"));
    EXPECT_FALSE(reg_read_dword(path, u"A", dword));
    EXPECT_FALSE(reg_read_bool(path, u"A", flag));
    EXPECT_FALSE(reg_read_string(path, u"A", text));
    EXPECT_FALSE(reg_delete_value(path, u"A"));
}

TEST_F(RegistryTest, HivesAreSeparate) {
    ASSERT_TRUE(reg_write_dword(u"HKEY_LOCAL_MACHINE\\Software\\X", u"V", 1));
    std::uint32_t dword = 0;
    EXPECT_FALSE(reg_read_dword(u"HKEY_CURRENT_USER\\Software\\X", u"V", dword));
    EXPECT_TRUE(reg_read_dword(u"HKEY_LOCAL_MACHINE\\Software\\X", u"V", dword));
}

TEST_F(RegistryTest, ThreadlyPhoneSharesTheRegistry) {
    std::string out;
    // A value this process has read (and keeps) is seen anew once another process changes it.
    std::uint32_t alerts = 0;
    // The first read fails because nothing has set the value yet.
    EXPECT_FALSE(reg_read_dword(kKey, u"Alerts", alerts));
    ASSERT_EQ(testing::run_tool("threadly-phone", {"reg", "set", "HKEY_CURRENT_USER\\Software\\Orvano\\Threadly",
                                                   "Alerts", "--dword", "0"}),
              0);
    EXPECT_TRUE(reg_read_dword(kKey, u"Alerts", alerts));
    EXPECT_EQ(alerts, 0u);
    ASSERT_EQ(testing::run_tool("threadly-phone", {"reg", "set", "HKEY_CURRENT_USER\\Software\\Orvano\\Threadly",
                                                   "Alerts", "--dword", "1"}),
              0);
    EXPECT_TRUE(reg_read_dword(kKey, u"Alerts", alerts));
    EXPECT_EQ(alerts, 1u);
    ASSERT_EQ(testing::run_tool("threadly-phone",
                                {"reg", "set", "HKEY_CURRENT_USER\\Software\\Orvano", "Log", "--dword", "1"}),
              0);
    std::uint32_t dword = 0;
    EXPECT_TRUE(reg_read_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", dword));
    EXPECT_EQ(dword, 1u);
    ASSERT_TRUE(reg_write_string(kKey, u"Language", u"german"));
    ASSERT_EQ(testing::run_tool("threadly-phone", {"reg", "get", "HKEY_CURRENT_USER\\Software\\Orvano\\Threadly",
                                                   "Language"},
                                &out),
              0);
    // The tool prints the value followed by a line end.
    EXPECT_EQ(out, "german\n");
    std::string errors;
    // A missing value makes the tool exit nonzero and write "no value" to its error stream.
    EXPECT_NE(testing::run_tool("threadly-phone", {"reg", "get", "HKEY_CURRENT_USER\\Nowhere", "X"}, &out, &errors),
              0);
    EXPECT_NE(errors.find("no value"), std::string::npos);
    EXPECT_EQ(testing::run_tool("threadly-phone", {"reg", "delete", "HKEY_CURRENT_USER\\Software\\Orvano", "Log"}), 0);
    // A delete made by the tool is seen here as a failed read.
    EXPECT_FALSE(reg_read_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", dword));
}

}  // namespace
}  // namespace threadly
