/*
 * Checks where backups may go and where one is found on a scratch device. backup_locations lists
 * My Documents first, followed by storage cards that qualify. find_backup_file returns the full
 * path of a "Threadly backup.html" in one of those places, or an empty string when there is none.
 */
#include "chat/backup_locations.h"
#include "device/storage_cards.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace threadly {
namespace {

class BackupLocationsTest : public ::testing::Test {
protected:
    testing::ScratchDevice device;
    const std::u16string my_documents = expand_path(u"%my_documents%");
};

TEST_F(BackupLocationsTest, MyDocumentsAloneWithoutCards) {
    EXPECT_EQ(backup_locations(), std::vector<std::u16string>{my_documents});
    EXPECT_EQ(find_backup_file(), u"");
    std::ofstream(device.path("My Documents/Threadly backup.html")) << "x";
    EXPECT_EQ(find_backup_file(), my_documents + u"/Threadly backup.html");
}

// Full Card holds 1,500,000 bytes and 500,000 are written, which leaves exactly 1,000,000 free and
// is not enough. Storage Card, with 4,000,000, qualifies.
TEST_F(BackupLocationsTest, CardsNeedMoreThanAMillionBytesFree) {
    ASSERT_TRUE(device::insert_card("Full Card", 1'500'000));
    std::ofstream(device.path("Full Card/data.bin")) << std::string(500'000, 'x');  // exactly 1,000,000 free
    ASSERT_TRUE(device::insert_card("Storage Card", 4'000'000));
    EXPECT_EQ(backup_locations(), (std::vector<std::u16string>{my_documents, u"/Storage Card/My Documents"}));
}

// Once the card is removed, its folder is no longer a location, so nothing is found.
TEST_F(BackupLocationsTest, BackupOnARemovedCardIsNotFound) {
    ASSERT_TRUE(device::insert_card("Storage Card", 4'000'000));
    std::filesystem::create_directories(device.path("Storage Card/My Documents"));
    std::ofstream(device.path("Storage Card/My Documents/Threadly backup.html")) << "x";
    EXPECT_EQ(find_backup_file(), u"/Storage Card/My Documents/Threadly backup.html");
    ASSERT_TRUE(device::remove_card("Storage Card"));
    EXPECT_EQ(find_backup_file(), u"");
}

TEST_F(BackupLocationsTest, CardHoldingMyDocumentsIsNotASecondLocation) {
    ASSERT_TRUE(device::insert_card("SD", 4'000'000));
    std::filesystem::create_directories(device.path("SD/Documents"));
    // With My Documents moved onto the card, the card is not listed a second time.
    ASSERT_TRUE(reg_write_string(u"HKEY_LOCAL_MACHINE\\System\\Explorer\\Shell Folders", u"My Documents",
                                 u"\\SD\\Documents"));
    EXPECT_EQ(backup_locations(), std::vector<std::u16string>{expand_path(u"%my_documents%")});
}

}  // namespace
}  // namespace threadly
