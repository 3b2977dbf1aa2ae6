// The shipped languages translate every key that the program and its skins use, all
// the same keys, and each points at a help document that the build installed.
#include "platform/text.h"
#include "skin/file/language_file.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace threadly {
namespace {

namespace fs = std::filesystem;

const char* const kLanguages[] = {"english", "german", "russian"};

std::string source_dir() {
    const char* dir = std::getenv("THREADLY_SOURCE_DIR");
    return dir && *dir ? dir : THREADLY_SOURCE_DIR_FALLBACK;
}

// The program finds its files through "%app_path%": point it at the build's folder.
LanguageDictionary shipped_language(const std::string& name) {
    setenv("THREADLY_APP_PATH", testing::bin_dir().c_str(), 1);
    LanguageDictionary d;
    EXPECT_TRUE(read_language_file(u"%app_path%/" + to_utf16(name) + u".lng", d)) << name;
    return d;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The keys the menus and screens are made of, by the ids and texts they show.
const char* const kKeysOfTheScreens[] = {
    // main menu and its submenus
    "MainMenu", "Alerts", "Templates", "Options", "Cancel", "Backup", "Restore", "Language", "Skin", "Help",
    "Minimize", "Exit", "MessagesSaved", "BackupFailed", "RestoreFailed", "Help_link",
    // conversation, its menus and the offer of the contacts application
    "Chat", "Recipients", "ModifyRecipients", "AddRecipients", "CallBack", "ShowContact", "ViewContact",
    "AddContact", "InsertContact", "DeleteChat", "ReallyDeleteChat", "SMS", "DeleteSMS", "Forward", "Resend",
    "Copy", "NoKinlist", "InstallKinlist", "AboutKinlist", "InstallKinlistLink", "AboutKinlistLink",
    // contact picker and templates
    "Recipient", "Delete", "Send", "DefaultTemplates",
    // the shipped skins' names
    "default", "dark",
};

// Literal keys handed to translate, menu items built from literal ids, and menus
// opened by a literal id (their title is the id's translation).
std::set<std::string> keys_in_code() {
    const std::regex patterns[] = {
        std::regex(R"(translate\(\s*u"([^"\\]+)\"\s*\))"),
        std::regex(R"(MenuItem\s*\w*\s*[({]\s*u"([^"\\]+)\"\s*,)"),
        std::regex(R"((?:\.|->)open\(\s*u"([^"\\]+)\"\s*,)"),
    };
    std::set<std::string> keys;
    for (const char* folder : {"screens", "app", "framework"}) {
        const fs::path dir = fs::path(source_dir()) / folder;
        if (!fs::exists(dir)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string code = read_text(entry.path());
            for (const std::regex& pattern : patterns)
                for (std::sregex_iterator it(code.begin(), code.end(), pattern), end; it != end; ++it)
                    keys.insert((*it)[1].str());
        }
    }
    return keys;
}

// A caption that can be a key: a key ends at the first blank or "=", so texts with
// blanks are the skin's own words (sample contents), and numbers are not words.
bool can_be_key(const std::string& caption) {
    if (caption.empty() || caption.find_first_of(" \t=") != std::string::npos) return false;
    for (char c : caption)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

// The "text" captions of the elements that translate them, in every skin source.
std::map<std::string, std::string> keys_in_skins() {
    const std::set<std::string> translating = {"text", "button", "richtext", "multinode", "label_edit"};
    std::map<std::string, std::string> keys;  // key -> the skin that uses it
    const fs::path dir = fs::path(source_dir()) / "assets" / "skins";
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".xml") continue;
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(entry.path().c_str())) << entry.path();
        for (const pugi::xpath_node& found : doc.select_nodes("//node")) {
            const pugi::xml_node node = found.node();
            if (!translating.count(node.attribute("type").value())) continue;
            std::string caption = node.attribute("text").value();
            for (const pugi::xml_node& s : node.children("string"))
                if (std::string(s.attribute("name").value()) == "text")
                    caption = s.attribute("value") ? s.attribute("value").value() : s.text().get();
            if (can_be_key(caption)) keys.emplace(caption, entry.path().filename().string());
        }
    }
    return keys;
}

TEST(LanguageKeysTest, EveryLanguageHasTheSameKeys) {
    const LanguageDictionary english = shipped_language("english");
    ASSERT_GT(english.size(), 40u);
    for (const char* other : {"german", "russian"}) {
        const LanguageDictionary language = shipped_language(other);
        for (const auto& [key, text] : english) EXPECT_EQ(language.count(key), 1u) << other << " lacks " << to_utf8(key);
        for (const auto& [key, text] : language) EXPECT_EQ(english.count(key), 1u) << other << " adds " << to_utf8(key);
    }
}

TEST(LanguageKeysTest, EveryKeyOfTheScreensIsTranslated) {
    for (const char* name : kLanguages) {
        const LanguageDictionary language = shipped_language(name);
        for (const char* key : kKeysOfTheScreens) {
            const auto found = language.find(to_utf16(key));
            ASSERT_NE(found, language.end()) << name << " lacks " << key;
            EXPECT_FALSE(found->second.empty()) << name << " " << key;
        }
    }
}

TEST(LanguageKeysTest, EveryKeyUsedInCodeIsTranslated) {
    const std::set<std::string> keys = keys_in_code();
    ASSERT_FALSE(keys.empty());
    for (const char* name : kLanguages) {
        const LanguageDictionary language = shipped_language(name);
        for (const std::string& key : keys) EXPECT_EQ(language.count(to_utf16(key)), 1u) << name << " lacks " << key;
    }
}

TEST(LanguageKeysTest, EveryCaptionOfTheSkinSourcesIsTranslated) {
    const std::map<std::string, std::string> keys = keys_in_skins();
    for (const char* name : kLanguages) {
        const LanguageDictionary language = shipped_language(name);
        for (const auto& [key, skin] : keys)
            EXPECT_EQ(language.count(to_utf16(key)), 1u) << name << " lacks " << key << " of " << skin;
    }
}

TEST(LanguageKeysTest, TranslationsAreInTheirOwnLanguage) {
    const struct {
        const char* language;
        const char16_t *key, *text;
    } cases[] = {
        {"english", u"Cancel", u"Cancel"},   {"german", u"Cancel", u"Abbrechen"},
        {"russian", u"Cancel", u"Отмена"},   {"german", u"DeleteChat", u"Chat löschen"},
        {"russian", u"Templates", u"Шаблоны"}, {"english", u"Help_link", u"english.html"},
        {"german", u"Help_link", u"german.html"}, {"russian", u"Help_link", u"russian.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(shipped_language(c.language).at(c.key), c.text) << c.language;
}

TEST(LanguageKeysTest, DefaultTemplatesAreSeveralNonEmptyTexts) {
    for (const char* name : kLanguages) {
        const std::u16string list = shipped_language(name).at(u"DefaultTemplates");
        std::vector<std::u16string> parts;
        for (std::size_t from = 0; from < list.size();) {
            const std::size_t sep = list.find(u'/', from);
            parts.push_back(list.substr(from, sep == std::u16string::npos ? std::u16string::npos : sep - from));
            from = sep == std::u16string::npos ? list.size() : sep + 1;
        }
        EXPECT_GE(parts.size(), 3u) << name;
        for (const std::u16string& part : parts) EXPECT_FALSE(part.empty()) << name;
    }
}

TEST(LanguageKeysTest, EachLanguagesHelpLinkIsAnInstalledDocument) {
    for (const char* name : kLanguages) {
        const std::string link = to_utf8(shipped_language(name).at(u"Help_link"));
        const fs::path document = fs::path(testing::bin_dir()) / "help" / link;
        ASSERT_TRUE(fs::is_regular_file(document)) << document;
        const std::string html = read_text(document);
        EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos) << link;
        for (const char* topic : {"Threadly backup.html", "<h2>"}) EXPECT_NE(html.find(topic), std::string::npos) << link;
    }
}

}  // namespace
}  // namespace threadly
