#include "skin/text/smiley_table.h"
#include "tests/skin/skin_fixture.h"

#include <filesystem>

namespace threadly::testing {
namespace {

TEST(SmileyPicturesTest, LoadedOnFirstUseSharedPerPictureAndMissingOnesAreUnusable) {
    ScratchDevice device;
    const std::string bin = device.app_dir() + "/smiles/bin";
    std::filesystem::create_directories(bin);
    write_picture(bin, "smile", 40, 20, [](int x, int) { return x < 20 ? 0xFFE0 : 0x07E0; });
    write_picture(bin, "smile_mask", 40, 20, [](int, int) { return 0xFFFF; });
    write_picture(bin, "odd", 20, 20, [](int, int) { return 0xFFE0; });
    write_picture(bin, "odd_mask", 10, 20, [](int, int) { return 0xFFFF; });
    const SmileyTable table(
        LanguageDictionary{{u"smile", u":-) :)"}, {u"gone", u":("}, {u"odd", u":|"}, {u"../smile", u":/"}});
    ASSERT_EQ(table.entries().size(), 5u);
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
    EXPECT_EQ(smile.picture, table.pictures(index_of(u":-)")).picture);
    EXPECT_FALSE(table.pictures(index_of(u":(")).usable());
    EXPECT_EQ(table.pictures(index_of(u":(")).frame_count(), 0);
    EXPECT_FALSE(table.pictures(index_of(u":|")).usable());  // mask of another size
    EXPECT_FALSE(table.pictures(index_of(u":/")).usable());  // outside the folder
    EXPECT_FALSE(table.pictures(99).usable());
}

}  // namespace
}  // namespace threadly::testing
