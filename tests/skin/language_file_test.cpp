/*
 * Tests the language-file reader in three layers. parse_language_text turns UTF-16 text into a
 * key-to-text dictionary, and decode_language_bytes turns raw file bytes into that text.
 * read_language_file must leave an existing dictionary untouched when the file cannot be read.
 */
#include "platform/text.h"
#include "skin/file/language_file.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

namespace threadly {
namespace {

using testing::utf16le_file;

TEST(LanguageFileTest, LineForms) {
    const LanguageDictionary d = parse_language_text(
        u"Menu=Меню\r\n"
        u"Cancel Abbrechen\n"
        u"Copy = Kopieren\n"
        u"Empty=\n"
        u"Trailing=a b  \n"
        u"   Indented=x\n"
        u"=no key\n"
        u"Twice=first\n"
        u"Twice=second\n"
        u"Alone\n"
        u"Last=end");
    EXPECT_EQ(d.at(u"Menu"), u"Меню");
    EXPECT_EQ(d.at(u"Cancel"), u"Abbrechen");
    // Only the first space or equals sign splits the line, so everything after it, here "=
    // Kopieren", is kept as the text.
    EXPECT_EQ(d.at(u"Copy"), u"= Kopieren");
    EXPECT_EQ(d.at(u"Empty"), u"");
    EXPECT_EQ(d.at(u"Trailing"), u"a b  ");
    EXPECT_EQ(d.at(u"Indented"), u"x");
    EXPECT_EQ(d.at(u"Twice"), u"second");
    EXPECT_EQ(d.at(u"Alone"), u"");
    EXPECT_EQ(d.at(u"Last"), u"end");
    // The "=no key" line adds nothing, since no entry has an empty key.
    EXPECT_EQ(d.count(u""), 0u);
}

TEST(LanguageFileTest, Encodings) {
    EXPECT_EQ(decode_language_bytes(utf16le_file(u"A=Ж")), u"A=Ж");
    // 8-bit text: each byte is one character.
    EXPECT_EQ(decode_language_bytes("A=\xE9"), u"A=\u00E9");
    // An odd-length file is 8-bit even when it starts with FF FE.
    const std::u16string odd = decode_language_bytes("\xFF\xFEk=v");
    EXPECT_EQ(odd, u"\u00FF\u00FEk=v");
    EXPECT_EQ(parse_language_text(odd).count(u"\u00FF\u00FEk"), 1u);
    EXPECT_EQ(decode_language_bytes(""), u"");
    // The two bytes FF FE alone decode as an empty UTF-16 file rather than as two 8-bit
    // characters.
    EXPECT_EQ(decode_language_bytes("\xFF\xFE"), u"");
    // A lone surrogate is kept as it is.
    EXPECT_EQ(parse_language_text(decode_language_bytes(utf16le_file(u"K=\xD800"))).at(u"K"), u"\xD800");
}

TEST(LanguageFileTest, MissingFileLeavesTheDictionary) {
    LanguageDictionary d{{u"k", u"v"}};
    EXPECT_FALSE(read_language_file(u"/nonexistent/threadly.lng", d));
    EXPECT_EQ(d.size(), 1u);
}

}  // namespace
}  // namespace threadly
