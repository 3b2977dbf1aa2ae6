/*
 * Tests how a SmileyTable built from a language dictionary ties each smiley code to pictures in
 * the app's smiles/bin folder, and which of those pictures it accepts. Each test writes 16-bit
 * pixel pictures with write_picture, builds the table, finds an entry's index by its code and
 * reads pictures(index) or pictures(index, step). The first test checks that codes under one name
 * share one picture object, and that a missing name, a mask of another size, a name outside the
 * folder or an index past the end all give an unusable result. The second checks when a dense
 * screen gets the @2x strip and mask and when it falls back to the design-density strip.
 */
#include "skin/text/smiley_table.h"
#include "tests/skin/skin_fixture.h"

#include <filesystem>

namespace threadly::testing {
namespace {

TEST(SmileyPicturesTest, LoadedOnFirstUseSharedPerPictureAndMissingOnesAreUnusable) {
    ScratchDevice device;
    const std::string bin = device.app_dir() + "/smiles/bin";
    std::filesystem::create_directories(bin);
    // The left half is 0xFFE0 and the right half 0x07E0, so the check at column 25 below reads the
    // right half.
    write_picture(bin, "smile", 40, 20, [](int x, int) { return x < 20 ? 0xFFE0 : 0x07E0; });
    write_picture(bin, "smile_mask", 40, 20, [](int, int) { return 0xFFFF; });
    write_picture(bin, "odd", 20, 20, [](int, int) { return 0xFFE0; });
    // The mask is half as wide as the strip it belongs to.
    write_picture(bin, "odd_mask", 10, 20, [](int, int) { return 0xFFFF; });
    // One key can hold several codes split by spaces, so "smile" gives two entries, and with gone,
    // odd and ../smile the table has five.
    const SmileyTable table(
        LanguageDictionary{{u"smile", u":-) :)"}, {u"gone", u":("}, {u"odd", u":|"}, {u"../smile", u":/"}});
    ASSERT_EQ(table.entries().size(), 5u);
    // Linear search for the entry with this code; a miss records a failure and falls back to index
    // 0 so the test can go on.
    auto index_of = [&](std::u16string_view code) {
        for (std::size_t i = 0; i < table.entries().size(); ++i)
            if (table.entries()[i].code == code) return i;
        ADD_FAILURE() << "no code";
        return std::size_t{0};
    };
    const SmileyPictures& smile = table.pictures(index_of(u":)"));
    ASSERT_TRUE(smile.usable());
    EXPECT_EQ(smile.frame_count(), 2);
    EXPECT_EQ(smile.picture->bitmap->pixel(25, 5), 0x07E0);
    // Both codes of "smile" give the same picture, compared by pointer.
    EXPECT_EQ(smile.picture, table.pictures(index_of(u":-)")).picture);
    // No picture file named "gone" was written, and an unusable result counts no frames.
    EXPECT_FALSE(table.pictures(index_of(u":(")).usable());
    EXPECT_EQ(table.pictures(index_of(u":(")).frame_count(), 0);
    EXPECT_FALSE(table.pictures(index_of(u":|")).usable());  // mask of another size
    EXPECT_FALSE(table.pictures(index_of(u":/")).usable());  // outside the folder
    // Index 99 is past the five entries, yet a result is still returned, just not usable.
    EXPECT_FALSE(table.pictures(99).usable());
}

// A dense screen takes the smiley's variants when both the strip's and the mask's are
// there and of the right size; otherwise the design-density strip, replicated.
TEST(SmileyPicturesTest, DenseScreensTakeTheVariantsOfStripAndMaskTogether) {
    ScratchDevice device;
    const std::string bin = device.app_dir() + "/smiles/bin";
    std::filesystem::create_directories(bin);
    // Every name gets a 40 by 20 strip and a mask of the same size at design density.
    for (const char* name : {"both", "half", "wrong"}) {
        write_picture(bin, name, 40, 20, [](int, int) { return 0xFFE0; });
        write_picture(bin, std::string(name) + "_mask", 40, 20, [](int, int) { return 0xFFFF; });
    }
    // Only "both" has a complete @2x pair at exactly twice the design size.
    write_picture(bin, "both@2x", 80, 40, [](int, int) { return 0x07E0; });
    write_picture(bin, "both_mask@2x", 80, 40, [](int, int) { return 0xFFFF; });
    write_picture(bin, "half@2x", 80, 40, [](int, int) { return 0x07E0; });  // no mask variant
    // The "wrong" variants are 60 wide, which is not twice 40.
    write_picture(bin, "wrong@2x", 60, 40, [](int, int) { return 0x07E0; });
    write_picture(bin, "wrong_mask@2x", 60, 40, [](int, int) { return 0xFFFF; });
    const SmileyTable table(LanguageDictionary{{u"both", u":)"}, {u"half", u":("}, {u"wrong", u":|"}});
    auto index_of = [&](std::u16string_view code) {
        for (std::size_t i = 0; i < table.entries().size(); ++i)
            if (table.entries()[i].code == code) return i;
        ADD_FAILURE() << "no code";
        return std::size_t{0};
    };
    // Step 1 asks for the dense variant, which keeps the design-density picture in its base field.
    const SmileyPictures& dense = table.pictures(index_of(u":)"), 1);
    ASSERT_TRUE(dense.usable());
    EXPECT_EQ(dense.picture->width, 80);
    EXPECT_EQ(dense.picture->base, table.pictures(index_of(u":)")).picture);
    EXPECT_EQ(dense.frame_count(), 2);
    // With no file for step 2, and likewise at step 0, the lookup returns the design-density
    // picture itself.
    EXPECT_EQ(table.pictures(index_of(u":)"), 2).picture, table.pictures(index_of(u":)")).picture);  // no @4x
    EXPECT_EQ(table.pictures(index_of(u":)"), 0).picture, table.pictures(index_of(u":)")).picture);
    // For both a missing mask variant and a mis-sized pair, step 1 keeps the 40-wide design strip,
    // which has no base.
    for (const char16_t* code : {u":(", u":|"}) {
        const SmileyPictures& kept = table.pictures(index_of(code), 1);
        EXPECT_TRUE(kept.usable());
        EXPECT_EQ(kept.picture->width, 40);
        EXPECT_EQ(kept.picture->base, nullptr);
    }
}

}  // namespace
}  // namespace threadly::testing
