/*
 * Tests file services on a scratch device: folders and file info, storage cards and their
 * capacity, the drive list, pattern search through a visitor, the module table, starting programs
 * and finding installed apps through the registry. Each test gets a fresh ScratchDevice. Paths
 * that start with "/" or with a folder macro land under its root, and device.path gives the host
 * path for writing files directly.
 */
#include "device/storage_cards.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/programs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/scratch_device.h"
#include "device/modules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace threadly {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    testing::ScratchDevice device;

    // Collects every drive that find_drives offers. The callback returns true so that the listing
    // goes on.
    std::vector<std::u16string> drives() {
        std::vector<std::u16string> found;
        EXPECT_TRUE(find_drives([&](const std::u16string& path) {
            found.push_back(path);
            return true;
        }));
        return found;
    }
};

TEST_F(FilesTest, CreateDirectoryMakesParentsAndFileInfoSeesThem) {
    // Missing parents are created, and the trailing slash is accepted.
    create_directory(u"/My Documents/a/b/c/");
    const FileInfo dir = file_info(u"/My Documents/a/b/c/");
    EXPECT_TRUE(dir.is_directory());
    EXPECT_FALSE(file_info(u"/My Documents/missing.txt").exists());
    // A missing file reports the invalid-attributes value instead of the attributes of a real
    // file.
    EXPECT_EQ(file_info(u"/My Documents/missing.txt").attributes, kInvalidFileAttributes);

    std::ofstream(device.path("My Documents/a/file.txt")) << "12345";
    // The macro and the rooted path "/My Documents" name the same folder, so the file written on
    // the host is found.
    const FileInfo file = file_info(u"%my_documents%/a/file.txt");
    EXPECT_TRUE(file.exists());
    EXPECT_FALSE(file.is_directory());
    EXPECT_EQ(file.size, 5u);
    EXPECT_GT(file.last_write_time, 0u);
    EXPECT_TRUE(delete_file(u"/My Documents/a/file.txt"));
    // The second delete fails because the file is already gone.
    EXPECT_FALSE(delete_file(u"/My Documents/a/file.txt"));
}

TEST_F(FilesTest, StorageCardsFollowTheirCapacity) {
    ASSERT_TRUE(device::insert_card("Small Card", 1'000'000));
    ASSERT_TRUE(device::insert_card("Storage Card", 1'000'001));
    EXPECT_EQ(total_space(u"/Storage Card"), 1'000'001u);
    EXPECT_EQ(free_space(u"/Storage Card"), 1'000'001u);
    std::ofstream(device.path("Storage Card/data.bin")) << std::string(1000, 'x');
    // Free space drops by the bytes written: 1,000,001 - 1000 = 999,001.
    EXPECT_EQ(free_space(u"/Storage Card"), 999'001u);
    // An unknown path reports zero instead of failing.
    EXPECT_EQ(total_space(u"/Nowhere"), 0u);
    EXPECT_GT(total_space(u"/My Documents"), 0u);

    // A card of exactly 1,000,000 bytes is too small to be offered.
    EXPECT_EQ(drives(), std::vector<std::u16string>{u"/Storage Card"});

    // Removed and inserted again, a card keeps its files.
    ASSERT_TRUE(device::remove_card("Storage Card"));
    EXPECT_TRUE(drives().empty());
    // A removed card's files are hidden until the card returns. The card keeps them even when it
    // returns with a different capacity.
    EXPECT_FALSE(file_info(u"/Storage Card/data.bin").exists());
    ASSERT_TRUE(device::insert_card("Storage Card", 2'000'000));
    EXPECT_TRUE(file_info(u"/Storage Card/data.bin").exists());
    EXPECT_FALSE(device::remove_card("Never Inserted"));
    // A card name that climbs out of the root is refused.
    EXPECT_FALSE(device::insert_card("../escape", 5'000'000));
}

TEST_F(FilesTest, CardHoldingMyDocumentsIsSkipped) {
    ASSERT_TRUE(device::insert_card("SD Card", 8'000'000));
    ASSERT_TRUE(reg_write_string(u"HKEY_LOCAL_MACHINE\\System\\Explorer\\Shell Folders", u"My Documents",
                                 u"\\SD Card\\My Documents"));
    // The registry value uses backslashes, but the expanded path is under the scratch root with
    // forward slashes.
    EXPECT_EQ(expand_path(u"%my_documents%"), to_utf16(device.root()) + u"/SD Card/My Documents");
    EXPECT_TRUE(drives().empty());
    // A second card whose name only starts like the first is still offered.
    ASSERT_TRUE(device::insert_card("SD Card 2", 8'000'000));
    EXPECT_EQ(drives(), std::vector<std::u16string>{u"/SD Card 2"});
}

TEST_F(FilesTest, FindDrivesStopsWhenTheCallbackSaysSo) {
    ASSERT_TRUE(device::insert_card("A", 5'000'000));
    ASSERT_TRUE(device::insert_card("B", 5'000'000));
    int calls = 0;
    // The callback returns false on its first call, so the second card is never reported.
    find_drives([&](const std::u16string&) { return ++calls < 1; });
    EXPECT_EQ(calls, 1);
}

// Records each path it is given. on_file returns false at stop_at_file to stop the search, and
// on_directory always lets it continue.
struct Recorder : FileVisitor {
    std::vector<std::u16string> files, dirs;
    std::u16string stop_at_file;
    bool on_file(const std::u16string& path) override {
        files.push_back(path);
        return path != stop_at_file;
    }
    bool on_directory(const std::u16string& path) override {
        dirs.push_back(path);
        return true;
    }
};

TEST_F(FilesTest, FindFilesListsFilesThenDirectories) {
    create_directory(u"/Program Files/App/skins/night");
    std::ofstream(device.path("Program Files/App/english.lng")) << "x";
    std::ofstream(device.path("Program Files/App/German.LNG")) << "x";
    std::ofstream(device.path("Program Files/App/readme.txt")) << "x";
    std::ofstream(device.path("Program Files/App/skins/night/russian.lng")) << "x";

    Recorder flat;
    // The pattern matches regardless of case, so German.LNG counts and readme.txt does not.
    // Without recursion only the first level of folders is reported.
    find_files(flat, u"/Program Files/App", u"*.lng", u"*", false);
    // A set is used because the order of files is not checked.
    std::set<std::u16string> names(flat.files.begin(), flat.files.end());
    EXPECT_EQ(names, (std::set<std::u16string>{u"/Program Files/App/english.lng", u"/Program Files/App/German.LNG"}));
    EXPECT_EQ(flat.dirs, std::vector<std::u16string>{u"/Program Files/App/skins"});

    Recorder deep;
    find_files(deep, u"/Program Files/App", u"*.lng", u"*", true);
    // Recursion adds russian.lng and the folder skins/night.
    EXPECT_EQ(deep.files.size(), 3u);
    EXPECT_EQ(deep.dirs.size(), 2u);

    Recorder stopping;
    stopping.stop_at_file = u"/Program Files/App/skins/night/russian.lng";
    find_files(stopping, u"/Program Files/App", u"russian.lng", u"*", true);
    EXPECT_EQ(stopping.files.size(), 1u);
}

TEST_F(FilesTest, LibrariesComeFromTheDeviceTable) {
    // The marker is static so that its address stays valid as the registered export.
    static int marker = 0;
    device::register_module("phone.dll", {{"PhoneMakeCall", &marker}});
    ModuleHandle phone = load_library(u"phone.dll");
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(get_proc_address(phone, "PhoneMakeCall"), &marker);
    EXPECT_EQ(get_proc_address(phone, "Other"), nullptr);
    EXPECT_TRUE(device::remove_export("phone.dll", "PhoneMakeCall"));
    // Module names match regardless of case, and the removed export is no longer found.
    EXPECT_EQ(get_proc_address(load_library(u"PHONE.DLL"), "PhoneMakeCall"), nullptr);
    EXPECT_TRUE(device::remove_module("phone.dll"));
    EXPECT_EQ(load_library(u"phone.dll"), nullptr);
}

TEST_F(FilesTest, ExecuteFileStartsProgramsWithoutAShell) {
    // The device's browser records the link it was given.
    ASSERT_TRUE(execute_file(u"%windows%/iexplore.exe", u"http://example.org/a;b"));
    const std::string record = device.path("Temp/iexplore.log");
    // Polls up to 100 times at 20 ms, about two seconds, for the record to appear, then waits
    // briefly more so the line is fully written.
    for (int i = 0; i < 100 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(record);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "http://example.org/a;b");
    EXPECT_FALSE(execute_file(u"%windows%/no-such.exe", u""));
}

TEST_F(FilesTest, FindInstalledApp) {
    std::u16string path = u"untouched";
    EXPECT_FALSE(find_installed_app(u"Kinlist", u"Kinlist.exe", path));
    // On failure the output is left unchanged.
    EXPECT_EQ(path, u"untouched");
    create_directory(u"/Program Files/Kinlist");
    std::ofstream(device.path("Program Files/Kinlist/Kinlist.exe")) << "x";
    ASSERT_TRUE(reg_write_string(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Kinlist", u"InstallDir",
                                 u"\\Program Files\\Kinlist"));
    EXPECT_TRUE(find_installed_app(u"Kinlist", u"Kinlist.exe", path));
    // The install folder is taken as read, backslashes included, and the name is joined with a
    // forward slash.
    EXPECT_EQ(path, u"\\Program Files\\Kinlist/Kinlist.exe");
}

}  // namespace
}  // namespace threadly
