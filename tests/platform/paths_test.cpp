/*
 * Tests path handling: expand_path replaces a lowercase folder macro at the start, turns
 * backslashes into slashes and roots "/" paths under the scratch device. phone_path maps such
 * paths back to the phone's backslash form. The app name comes from the executable, and join_path
 * adds a separator only when one is missing.
 */
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

namespace threadly {
namespace {

class PathsTest : public ::testing::Test {
protected:
    testing::ScratchDevice device;
    std::u16string root() const { return to_utf16(device.root()); }
    std::u16string app_dir() const { return to_utf16(device.app_dir()); }
};

TEST_F(PathsTest, ExpandsMacrosOnlyAtTheStart) {
    struct Case {
        std::u16string input;
        std::u16string expected;  // "@ROOT" and "@APP" stand for the scratch folders
    };
    const Case cases[] = {
        {u"%app_path%/skins/bin/splash.skin", u"@APP/skins/bin/splash.skin"},
        {u"%app_path%\\skins\\bin\\splash.skin", u"@APP/skins/bin/splash.skin"},
        {u"a/%windows%/b", u"a/%windows%/b"},
        {u"a\\b", u"a/b"},
        {u"%APP_PATH%/x", u"%APP_PATH%/x"},
        {u"%Windows%", u"%Windows%"},
        {u"%windows%/tmail.exe", u"@ROOT/Windows/tmail.exe"},
        {u"%my_documents%", u"@ROOT/My Documents"},
        {u"%program_files%/x", u"@ROOT/Program Files/x"},
        {u"%start_menu%", u"@ROOT/Windows/Start Menu"},
        {u"%programs%", u"@ROOT/Windows/Start Menu/Programs"},
        {u"%appdata%", u"@ROOT/Application Data"},
        {u"/Temp/log.txt", u"@ROOT/Temp/log.txt"},
        {u"\\Temp\\log.txt", u"@ROOT/Temp/log.txt"},
        {u"relative/file", u"relative/file"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        // Expanding again changes nothing.
        EXPECT_EQ(expand_path(expand_path(c.input)), expand_path(c.input)) << to_utf8(c.input);
        std::u16string expected = c.expected;
        // rfind at position 0 is a starts-with test that swaps the placeholder for the real
        // folder.
        if (expected.rfind(u"@APP", 0) == 0) expected = app_dir() + expected.substr(4);
        if (expected.rfind(u"@ROOT", 0) == 0) expected = root() + expected.substr(5);
        EXPECT_EQ(to_utf8(expand_path(c.input)), to_utf8(expected)) << to_utf8(c.input);
    }
}

// What the user is shown: the phone's own names, never the folder the phone lives in.
TEST_F(PathsTest, PhonePathsNameFilesAsThePhoneDoes) {
    const struct {
        std::u16string input;
        std::u16string shown;
    } cases[] = {
        {u"%my_documents%/Threadly backup.html", u"\\My Documents\\Threadly backup.html"},
        {root() + u"/Storage Card/My Documents/b.html", u"\\Storage Card\\My Documents\\b.html"},
        {u"/Temp/x.txt", u"\\Temp\\x.txt"},
        {root(), u"\\"},
        {u"relative/file", u"relative/file"},
    };
    // The scratch root is removed and slashes become backslashes. The root itself shows as a
    // single backslash, and relative paths pass unchanged.
    for (const auto& c : cases) EXPECT_EQ(to_utf8(phone_path(c.input)), to_utf8(c.shown)) << to_utf8(c.input);
}

TEST_F(PathsTest, AppNameAndFullNameComeFromTheExecutable) {
    const std::u16string name = expand_path(u"%app_name%");
    EXPECT_EQ(name, u"test_platform");
    // The full name is the app folder joined with the executable's name, which has no extension
    // here.
    EXPECT_EQ(expand_path(u"%app_full_name%"), app_dir() + u"/test_platform");
    EXPECT_EQ(get_app_path(), app_dir() + u"/test_platform");
}

TEST_F(PathsTest, JoinPath) {
    EXPECT_EQ(join_path(u"dir", u"name"), u"dir/name");
    EXPECT_EQ(join_path(u"dir/", u"name"), u"dir/name");
    EXPECT_EQ(join_path(u"dir\\", u"name"), u"dir/name");
    // An empty folder gives the name alone, with no leading separator.
    EXPECT_EQ(join_path(u"", u"name"), u"name");
}

}  // namespace
}  // namespace threadly
