// Choosing the language and the skin: the start-up fallbacks, the device's language
// from the locale, the two submenus and what a choice from them changes.
#include "device/locale.h"
#include "framework/installed_files.h"
#include "framework/language_names.h"
#include "framework/language_selection.h"
#include "framework/skin_selection.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "skin/file/properties.h"
#include "tests/framework/framework_fixture.h"
#include "tests/support/test_text.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace threadly {
namespace {

// The application name passed to every selection call.
constexpr char16_t kApp[] = u"Threadly";
// The registry key under which the tests read and write the "Language" and "Skin" values.
constexpr char16_t kSettings[] = u"HKEY_CURRENT_USER\\Software\\Orvano\\Threadly";

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    // Saves LC_ALL, LC_MESSAGES and LANG, then unsets all three. Each test therefore starts from
    // no locale, whatever the machine has set.
    LocaleEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        set("", "", "");
    }
    // A variable that was unset before the test is unset again rather than set to empty.
    ~LocaleEnvironment() {
        for (std::size_t i = 0; i < saved_.size(); ++i)
            saved_[i] ? setenv(kNames[i], saved_[i]->c_str(), 1) : unsetenv(kNames[i]);
    }
    // An empty string unsets that variable instead of setting it to empty.
    void set(const char* lc_all, const char* lc_messages, const char* lang) {
        const char* values[] = {lc_all, lc_messages, lang};
        for (std::size_t i = 0; i < 3; ++i) *values[i] ? setenv(kNames[i], values[i], 1) : unsetenv(kNames[i]);
    }

private:
    // This order is the order of set's parameters and of the precedence being tested.
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

class SelectionTest : public testing::FrameworkTest {
protected:
    std::string app_file(const std::string& name) const { return device_.app_dir() + "/" + name; }
    std::string skin_file(const std::string& name) const { return device_.app_dir() + "/skins/bin/" + name; }

    // A language file whose "Which" key names it.
    void write_language(const std::string& file, const std::string& which) {
        // Language files are written as UTF-16LE text holding a single "Which" key.
        std::ofstream(app_file(file), std::ios::binary) << testing::utf16le_file(u"Which=" + to_utf16(which) + u"\n");
    }
    // A file that is listed but cannot be read: a named pipe.
    void write_unreadable(const std::string& host_file) { ASSERT_EQ(mkfifo(host_file.c_str(), 0644), 0); }

    // A skin whose node "Which" names it.
    void write_skin(const std::string& name, const std::string& which) {
        // Skins live in skins/bin under the app directory. The directory is created here because a
        // case may have removed it.
        std::filesystem::create_directories(device_.app_dir() + "/skins/bin");
        const std::vector<unsigned char> bytes =
            compile_skin("<skin><node name=\"Which\" id=\"" + which + "\"/></skin>");
        // Holds a compiled skin whose only node, "Which", carries the name as its id.
        std::ofstream(skin_file(name + ".skin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void write_damaged_skin(const std::string& name) {
        std::filesystem::create_directories(device_.app_dir() + "/skins/bin");
        // 200 filler bytes, so the skin file is listed but does not load as a skin.
        std::ofstream(skin_file(name + ".skin"), std::ios::binary) << std::string(200, 'x');
    }

    // Looks up "Which" in the loaded dictionary, which gives whichever tag the loaded language
    // file was written with.
    std::u16string which_language() const { return properties.translate(u"Which"); }
    std::u16string which_skin() const {
        const Node* node = properties.find_node(u"Which");
        // Gives "none" when no skin with a "Which" node is loaded, and "?" when the node has no
        // id.
        return node ? properties.get_string(*node, u"id", u"?") : u"none";
    }
    std::u16string setting(const std::u16string& name) const {
        // Starts as "(absent)", which is what the test sees when the read does not fill the value
        // in.
        std::u16string value = u"(absent)";
        reg_read_string(kSettings, name, value);
        return value;
    }

    // A fresh locale guard for each test, so locale changes are undone at teardown.
    LocaleEnvironment locale;
    Properties properties;
    // Screen metrics passed through to skin selection.
    ScreenMetrics screen;
};

// Case does not matter ("DE_de"), and codeset and "@" modifier suffixes are ignored. "C", "POSIX"
// and an empty locale count as US English, while an unknown locale gives 0.
TEST(DeviceLanguageTest, LocaleNamesGiveThePlatformsLanguageIds) {
    const struct {
        const char* locale;
        std::uint16_t id;
    } cases[] = {{"de_DE.UTF-8", 0x0407}, {"ru", 0x0419},    {"en_US.UTF-8", 0x0409}, {"lt_LT", 0x0427},
                 {"pt_BR@euro", 0x0416},  {"C", 0x0409},     {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},
                 {"xx_YY", 0x0000},       {"DE_de", 0x0407}, {"", 0x0409}};
    for (const auto& c : cases) EXPECT_EQ(device::lang_id_of_locale(c.locale), c.id) << c.locale;
}

// Primary ids without a name, including 0, give an empty string.
TEST(DeviceLanguageTest, PrimaryIdsAreNamedAsThePlatformsConstants) {
    const struct {
        std::uint32_t id;
        const char16_t* name;
    } cases[] = {{0x01, u"ARABIC"}, {0x02, u"BULGARIAN"}, {0x07, u"GERMAN"}, {0x09, u"ENGLISH"},
                 {0x19, u"RUSSIAN"}, {0x27, u"LITHUANIAN"}, {0x62, u"FRISIAN"}, {0x00, u""},
                 {0x30, u""},        {99, u""},             {0x3FF, u""}};
    for (const auto& c : cases) EXPECT_EQ(primary_language_name(c.id), c.name) << c.id;
}

// The first variable that is set wins, even when a later one names another language. None set
// gives ENGLISH; an unknown language gives an empty name.
TEST_F(SelectionTest, TheDevicesLanguageComesFromLcAllThenLcMessagesThenLang) {
    const struct {
        const char *lc_all, *lc_messages, *lang;
        const char16_t* name;
    } cases[] = {
        {"de_DE.UTF-8", "ru_RU.UTF-8", "en_US.UTF-8", u"GERMAN"},
        {"", "ru_RU.UTF-8", "de_DE.UTF-8", u"RUSSIAN"},
        {"", "", "lt_LT.UTF-8", u"LITHUANIAN"},
        {"", "", "", u"ENGLISH"},
        {"", "", "xx_YY", u""},
    };
    for (const auto& c : cases) {
        locale.set(c.lc_all, c.lc_messages, c.lang);
        EXPECT_EQ(device_language_name(), c.name) << c.lc_all << "/" << c.lc_messages << "/" << c.lang;
    }
}

// Each case wipes the app directory, writes its files (a leading "|" makes the file unreadable)
// and sets the stored choice and LANG. It then checks which file a fresh dictionary came from. For
// example, in "an unreadable setting", german.lng cannot be read and no French file exists, so
// english.lng is used.
TEST_F(SelectionTest, LanguageFallsBackFromTheSettingToTheDeviceToEnglishToAnyFile) {
    const struct {
        const char* what;
        std::vector<std::string> files;       // file names; "|" marks an unreadable one
        const char16_t* setting;               // null: absent
        const char* lang;
        const char16_t* chosen;                // the "Which" of the file used
    } cases[] = {
        {"the setting, whatever its case", {"german.lng", "english.lng"}, u"German", "ru_RU.UTF-8", u"german.lng"},
        {"the device's language by name", {"russian.lng", "english.lng"}, nullptr, "ru_RU.UTF-8", u"russian.lng"},
        {"the device's language, file in capitals", {"RUSSIAN.LNG", "english.lng"}, u"", "ru", u"RUSSIAN.LNG"},
        {"a setting without file", {"german.lng", "english.lng"}, u"klingon", "de_DE.UTF-8", u"german.lng"},
        {"an unreadable setting", {"|german.lng", "english.lng"}, u"german", "fr_FR", u"english.lng"},
        {"english when the device's is missing", {"zulu.lng", "english.lng"}, nullptr, "fr_FR", u"english.lng"},
        {"the one file that reads, no english", {"|broken.lng", "|other.lng", "zulu.lng"}, u"", "fr_FR",
         u"zulu.lng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears files left over from the previous case.
        std::filesystem::remove_all(device_.app_dir());
        std::filesystem::create_directories(device_.app_dir());
        for (const std::string& f : c.files) {
            if (f[0] == '|')
                write_unreadable(app_file(f.substr(1)));
            else
                write_language(f, f);
        }
        // A null setting leaves the value absent. u"" stores an empty value, which falls through
        // to the device's language the same way.
        reg_delete_value(kSettings, u"Language");
        if (c.setting) reg_write_string(kSettings, u"Language", c.setting);
        locale.set("", "", c.lang);
        // A new dictionary per case, so an earlier case's "Which" cannot pass for this one's.
        Properties fresh;
        ASSERT_TRUE(select_language(fresh, kApp));
        EXPECT_EQ(fresh.translate(u"Which"), c.chosen);
        // The recorded path keeps the file's own spelling. For example, "RUSSIAN.LNG" stays in
        // capitals.
        EXPECT_EQ(fresh.language_path(), u"%app_path%/" + std::u16string(c.chosen));
    }
}

// With no readable file, the earlier dictionary entry stays and no language path is recorded.
TEST_F(SelectionTest, NoLanguageThatLoadsLeavesTheDictionaryAndFails) {
    write_unreadable(app_file("english.lng"));
    write_unreadable(app_file("german.lng"));
    properties.set_translation(u"Which", u"before");
    EXPECT_FALSE(select_language(properties, kApp));
    EXPECT_EQ(which_language(), u"before");
    EXPECT_TRUE(properties.language_path().empty());
}

// notes.txt is not a .lng file and is not offered. The file loaded as "english.lng" checks the
// "English.lng" entry. Only the trailing Cancel item carries the node name.
TEST_F(SelectionTest, LanguageMenuIsSortedAndChecksTheCurrentFileWhateverItsCase) {
    write_language("russian.lng", "ru");
    write_language("English.lng", "en");
    write_language("german.lng", "de");
    std::ofstream(app_file("notes.txt")) << "not a language";
    // Loaded under another spelling of the same file.
    properties.load_language_bytes("Which=en\n", u"%app_path%/english.lng");

    std::vector<MenuItem> items;
    // Building the menu for the bare "Language" id returns false, since nothing was chosen.
    EXPECT_FALSE(language_menu(properties, kApp, u"Language", items, u"MenuElement"));
    ASSERT_EQ(items.size(), 4u);
    const struct {
        const char16_t *id, *text;
        int checked;
    } expected[] = {{u"Language#English", u"English", 1},
                    {u"Language#german", u"german", 0},
                    {u"Language#russian", u"russian", 0},
                    {u"Cancel", u"", 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].id, expected[i].id) << i;
        EXPECT_EQ(items[i].text, expected[i].text) << i;
        EXPECT_EQ(items[i].checked, expected[i].checked) << i;
        EXPECT_EQ(items[i].node, i == 3 ? u"MenuElement" : u"") << i;
    }
    EXPECT_TRUE(has_several_languages());
}

// A choice returns true and leaves no items, meaning the menu closes. The new dictionary is
// loaded, and the setting keeps the file name without ".lng".
TEST_F(SelectionTest, ChoosingALanguageLoadsItAndKeepsTheChoice) {
    write_language("english.lng", "en");
    write_language("german.lng", "de");
    reg_write_string(kSettings, u"Language", u"english");
    ASSERT_TRUE(select_language(properties, kApp));

    std::vector<MenuItem> items;
    EXPECT_TRUE(language_menu(properties, kApp, u"Language#german", items, u"MenuElement"));
    EXPECT_TRUE(items.empty());  // the menu closes
    EXPECT_EQ(which_language(), u"de");
    EXPECT_EQ(setting(u"Language"), u"german");
    EXPECT_EQ(properties.language_path(), u"%app_path%/german.lng");
}

// english.lng is rewritten on disk, so a reload would change "Which". It stays "en" for both
// spellings, and the setting keeps its original case.
TEST_F(SelectionTest, ChoosingTheCurrentLanguageAgainChangesNothing) {
    write_language("english.lng", "en");
    write_language("german.lng", "de");
    reg_write_string(kSettings, u"Language", u"English");
    ASSERT_TRUE(select_language(properties, kApp));
    write_language("english.lng", "edited on disk");

    for (const char16_t* id : {u"Language#english", u"Language#ENGLISH"}) {
        std::vector<MenuItem> items;
        EXPECT_FALSE(language_menu(properties, kApp, id, items, u"MenuElement")) << to_utf8(id);
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(which_language(), u"en");
        EXPECT_EQ(setting(u"Language"), u"English");
    }
}

// An unreadable file, a file that is not there, and an empty name all return false and leave the
// dictionary, path and setting unchanged.
TEST_F(SelectionTest, AChosenLanguageThatDoesNotLoadKeepsThePreviousOneAndTheSetting) {
    write_language("english.lng", "en");
    write_unreadable(app_file("broken.lng"));
    reg_write_string(kSettings, u"Language", u"english");
    ASSERT_TRUE(select_language(properties, kApp));

    for (const char16_t* id : {u"Language#broken", u"Language#removed", u"Language#"}) {
        std::vector<MenuItem> items;
        EXPECT_FALSE(language_menu(properties, kApp, id, items, u"MenuElement")) << to_utf8(id);
        EXPECT_EQ(which_language(), u"en");
        EXPECT_EQ(properties.language_path(), u"%app_path%/english.lng");
        EXPECT_EQ(setting(u"Language"), u"english");
    }
}

// The directory is read again each time the menu is built: one file gives that file plus Cancel,
// and two files give three items.
TEST_F(SelectionTest, ALanguageCopiedInWhileRunningIsOfferedTheNextTimeTheMenuIsBuilt) {
    write_language("english.lng", "en");
    ASSERT_TRUE(select_language(properties, kApp));
    EXPECT_FALSE(has_several_languages());
    std::vector<MenuItem> before;
    language_menu(properties, kApp, u"Language", before, u"MenuElement");
    EXPECT_EQ(before.size(), 2u);

    write_language("german.lng", "de");
    EXPECT_TRUE(has_several_languages());
    std::vector<MenuItem> after;
    language_menu(properties, kApp, u"Language", after, u"MenuElement");
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].id, u"Language#german");
}

// Only "Language" and ids starting "Language#" are handled. The match is case-sensitive, so
// "language" is ignored, and so is "LanguageX".
TEST_F(SelectionTest, OtherIdsAreNotTheLanguageMenus) {
    write_language("english.lng", "en");
    for (const char16_t* id : {u"", u"Skin", u"Options", u"language", u"LanguageX"}) {
        std::vector<MenuItem> items;
        EXPECT_FALSE(language_menu(properties, kApp, id, items, u"MenuElement")) << to_utf8(id);
        EXPECT_TRUE(items.empty()) << to_utf8(id);
    }
}

// A leading "!" writes a damaged skin. "splash" and "today" are never chosen, even when stored as
// the setting. In the last case, default and night are damaged, so zeta is the only user skin that
// loads.
TEST_F(SelectionTest, SkinFallsBackFromTheSettingToDefaultToAnyUserSkin) {
    const struct {
        const char* what;
        std::vector<std::string> skins;  // "!" marks a damaged one
        const char16_t* setting;
        const char16_t* chosen;
    } cases[] = {
        {"the setting", {"default", "night"}, u"night", u"night"},
        {"the setting in another case", {"default", "night"}, u"NIGHT", u"night"},
        {"default without setting", {"default", "night"}, nullptr, u"default"},
        {"default after a damaged setting", {"default", "!night"}, u"night", u"default"},
        {"splash is never the user's", {"default", "splash"}, u"splash", u"default"},
        {"any user skin, never splash or today", {"!default", "!night", "splash", "today", "zeta"}, u"night",
         u"zeta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's skins.
        std::filesystem::remove_all(device_.app_dir() + "/skins");
        for (const std::string& s : c.skins) {
            if (s[0] == '!')
                write_damaged_skin(s.substr(1));
            else
                write_skin(s, s);
        }
        reg_delete_value(kSettings, u"Skin");
        if (c.setting) reg_write_string(kSettings, u"Skin", c.setting);
        Properties fresh;
        // An empty base directory makes the search look under the app directory, where these skins
        // were written.
        ASSERT_TRUE(select_skin(fresh, kApp, u"", screen));
        const Node* node = fresh.find_node(u"Which");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(fresh.get_string(*node, u"id", u""), c.chosen);
    }
}

// "Splash" and "TODAY" are excluded whatever their case. With only default left, there are not
// several skins, and the menu offers default and Cancel.
TEST_F(SelectionTest, OnlyDefaultSplashAndTodayInstalledOffersNoSkinAndUsesDefault) {
    for (const char* name : {"default", "Splash", "TODAY"}) write_skin(name, name);
    EXPECT_FALSE(has_several_skins());
    ASSERT_TRUE(select_skin(properties, kApp, u"", screen));
    EXPECT_EQ(which_skin(), u"default");
    std::vector<MenuItem> items;
    skin_menu(properties, kApp, u"Skin", items, u"MenuElement");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, u"Skin#default");
}

// The loaded skin's file is removed, default is damaged and splash does not count. Selection
// therefore fails and the loaded skin stays in place.
TEST_F(SelectionTest, NoUserSkinThatLoadsKeepsTheCurrentSkinAndFails) {
    write_skin("current", "current");
    ASSERT_TRUE(properties.load_skin(u"%app_path%/skins/bin/current.skin", 0));
    std::filesystem::remove(skin_file("current.skin"));
    write_damaged_skin("default");
    write_skin("splash", "splash");
    EXPECT_FALSE(select_skin(properties, kApp, u"", screen));
    EXPECT_EQ(which_skin(), u"current");
}

// A default skin under the app directory is ignored when another base is given. The skin found
// under that base is used, and its path is recorded.
TEST_F(SelectionTest, SkinsAreLookedForUnderTheGivenBaseDirectory) {
    const std::string other = device_.app_dir() + "/other";
    std::filesystem::create_directories(other + "/skins/bin");
    write_skin("elsewhere", "elsewhere");
    std::filesystem::rename(skin_file("elsewhere.skin"), other + "/skins/bin/elsewhere.skin");
    write_skin("default", "default");
    ASSERT_TRUE(select_skin(properties, kApp, to_utf16(other), screen));
    EXPECT_EQ(which_skin(), u"elsewhere");
    EXPECT_EQ(properties.skin_path(), to_utf16(other) + u"/skins/bin/elsewhere.skin");
}

// The item text goes through the dictionary, so "Default" shows as "Daylight", while the id keeps
// the file name. splash and today are left out.
TEST_F(SelectionTest, SkinMenuTranslatesSortsAndChecksTheCurrentSkin) {
    for (const char* name : {"night", "Default", "splash", "today", "aqua"}) write_skin(name, name);
    properties.set_translation(u"Default", u"Daylight");
    ASSERT_TRUE(properties.load_skin(u"%app_path%/skins/bin/Default.skin", 0));
    std::vector<MenuItem> items;
    EXPECT_FALSE(skin_menu(properties, kApp, u"Skin", items, u"MenuElementRed"));
    ASSERT_EQ(items.size(), 4u);
    const struct {
        const char16_t *id, *text;
        int checked;
    } expected[] = {
        {u"Skin#Default", u"Daylight", 1}, {u"Skin#aqua", u"aqua", 0}, {u"Skin#night", u"night", 0}, {u"Cancel", u"", 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].id, expected[i].id) << i;
        EXPECT_EQ(items[i].text, expected[i].text) << i;
        EXPECT_EQ(items[i].checked, expected[i].checked) << i;
    }
    EXPECT_EQ(items[3].node, u"MenuElementRed");
    EXPECT_TRUE(has_several_skins());
}

// The steps share one state, each starting from where the previous step left it. Only a real
// change to another skin returns true, and only that step updates the stored setting.
TEST_F(SelectionTest, ChoosingSkinsFromTheMenu) {
    write_skin("default", "default");
    write_skin("night", "night");
    write_damaged_skin("broken");
    ASSERT_TRUE(select_skin(properties, kApp, u"", screen));
    // The setting is written after selection so every later step starts from a known stored value.
    reg_write_string(kSettings, u"Skin", u"default");

    const struct {
        const char16_t* id;
        bool changed;
        const char16_t *skin, *setting;
    } steps[] = {
        {u"Skin#default", false, u"default", u"default"},  // the current one again
        {u"Skin#broken", false, u"default", u"default"},   // does not load
        {u"Skin#missing", false, u"default", u"default"},
        {u"Skin#night", true, u"night", u"night"},
        {u"Skin#NIGHT", false, u"night", u"night"},
        {u"Language#night", false, u"night", u"night"},  // not the skin menu's
    };
    for (const auto& s : steps) {
        std::vector<MenuItem> items;
        EXPECT_EQ(skin_menu(properties, kApp, s.id, items, u"MenuElement"), s.changed) << to_utf8(s.id);
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(which_skin(), s.skin) << to_utf8(s.id);
        EXPECT_EQ(setting(u"Skin"), s.setting) << to_utf8(s.id);
    }
}

// The skin directory is read again when asked: the newly copied night skin is counted and offered
// between default and Cancel.
TEST_F(SelectionTest, ASkinCopiedInWhileRunningIsOfferedTheNextTimeTheMenuIsBuilt) {
    write_skin("default", "default");
    ASSERT_TRUE(select_skin(properties, kApp, u"", screen));
    EXPECT_FALSE(has_several_skins());
    write_skin("night", "night");
    EXPECT_TRUE(has_several_skins());
    std::vector<MenuItem> items;
    skin_menu(properties, kApp, u"Skin", items, u"MenuElement");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].id, u"Skin#night");
}

}  // namespace
}  // namespace threadly
