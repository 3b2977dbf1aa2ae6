// The language and smiley files that the build installs next to the program.
#include "platform/text.h"
#include "skin/file/language_file.h"
#include "skin/text/smiley_table.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace threadly {
namespace {

// The program finds its files through "%app_path%": point it at the build's folder.
void use_build_folder() { setenv("THREADLY_APP_PATH", testing::bin_dir().c_str(), 1); }

// Reads name.lng from the build folder; a failed read is reported, and whatever the dictionary
// holds, possibly nothing, is still returned.
LanguageDictionary shipped_language(const std::string& name) {
    use_build_folder();
    LanguageDictionary d;
    EXPECT_TRUE(read_language_file(u"%app_path%/" + to_utf16(name) + u".lng", d)) << name;
    return d;
}

TEST(ShippedFilesTest, EveryLanguageTranslatesTheSameKeys) {
    const LanguageDictionary english = shipped_language("english");
    ASSERT_FALSE(english.empty());
    // Keys every screen relies on must be present exactly once in English.
    for (const char* key : {"MessagesSaved", "DefaultTemplates", "SMS", "Copy", "Cancel", "ReallyDeleteChat",
                            "Restore", "Backup", "Help_link", "NoKinlist"})
        EXPECT_EQ(english.count(to_utf16(key)), 1u) << key;
    // Each other language must hold exactly English's keys: missing collects English keys it
    // lacks, extra collects keys only it has.
    for (const char* other : {"german", "russian"}) {
        const LanguageDictionary language = shipped_language(other);
        std::set<std::u16string> missing, extra;
        for (const auto& [key, text] : english)
            if (!language.count(key)) missing.insert(key);
        for (const auto& [key, text] : language)
            if (!english.count(key)) extra.insert(key);
        // gtest streams the message only when the check fails, so begin() is dereferenced only for
        // a non-empty set.
        EXPECT_TRUE(missing.empty()) << other << " lacks " << to_utf8(*missing.begin());
        EXPECT_TRUE(extra.empty()) << other << " has extra " << to_utf8(*extra.begin());
    }
    // Spot-checks that one translation is read into UTF-16 intact.
    EXPECT_EQ(shipped_language("russian").at(u"Cancel"), u"Отмена");
}

TEST(ShippedFilesTest, SmileyNamesListEveryCommonSmiley) {
    use_build_folder();
    LanguageDictionary names;
    ASSERT_TRUE(read_language_file(u"%app_path%/smiles/names.txt", names));
    const SmileyTable table(names);
    std::set<std::u16string> pictures;
    // A set of picture names, so entries that share a picture count once and order does not
    // matter.
    for (const SmileyEntry& e : table.entries()) pictures.insert(e.picture_name);
    EXPECT_EQ(pictures, (std::set<std::u16string>{u"angry", u"cool", u"cry", u"grin", u"heart", u"kiss", u"laugh",
                                                  u"sad", u"smile", u"surprise", u"tongue", u"wink"}));
    const std::u16string text = u"ok :) ;-) :-P <3";
    // 3, 6, 10 and 14 are where ":)", ";-)", ":-P" and "<3" begin; a result of 0 or more means a
    // smiley matched there.
    for (std::size_t at : {3u, 6u, 10u, 14u}) EXPECT_GE(table.find_smiley(text, at), 0) << at;
}

TEST(ShippedFilesTest, EverySmileyHasAFrameStripAndItsMask) {
    use_build_folder();
    LanguageDictionary names;
    ASSERT_TRUE(read_language_file(u"%app_path%/smiles/names.txt", names));
    const SmileyTable table(names);
    for (std::size_t i = 0; i < table.entries().size(); ++i) {
        const SmileyPictures& pictures = table.pictures(i);
        const std::string name = to_utf8(table.entries()[i].picture_name);
        ASSERT_TRUE(pictures.usable()) << name;
        // Frames are 20 x 20: the strip is 20 high and a whole number of 20-wide frames across.
        EXPECT_EQ(pictures.picture->height, 20) << name;
        EXPECT_EQ(pictures.picture->width % 20, 0) << name;
        EXPECT_GE(pictures.frame_count(), 1) << name;
        // The face is drawn and its corners are left to the background.
        EXPECT_EQ(pictures.mask->bitmap->pixel(10, 10) & 0x1F, 0x1F) << name;
        EXPECT_EQ(pictures.mask->bitmap->pixel(0, 0) & 0x1F, 0) << name;
    }
}

}  // namespace
}  // namespace threadly
