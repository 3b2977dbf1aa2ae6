#include "device/screen/screen.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "skin/draw/picture.h"
#include "tests/framework/shell_fixture.h"

#include <gtest/gtest.h>
#include <unzip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace threadly {
namespace {

using testing::FrameworkTest;
using testing::RecordingForm;

constexpr std::uint16_t kMark = 0xF800;  // pure red: nothing else on the screen is
constexpr std::int32_t kMarkSize = 9;

struct ArchivedFile {
    std::string name;
    std::vector<unsigned char> bytes;
};

// Every file of a zip archive, in the archive's order.
std::vector<ArchivedFile> read_archive(const std::string& file) {
    std::vector<ArchivedFile> files;
    unzFile zip = unzOpen64(file.c_str());
    if (!zip) return files;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        char name[256] = {};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        ArchivedFile entry{name, std::vector<unsigned char>(info.uncompressed_size)};
        if (unzOpenCurrentFile(zip) != UNZ_OK) break;
        const int read = unzReadCurrentFile(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size()));
        unzCloseCurrentFile(zip);
        if (read != static_cast<int>(entry.bytes.size())) break;
        files.push_back(std::move(entry));
    }
    unzClose(zip);
    return files;
}

class ShellRecorderTest : public FrameworkTest {
protected:
    ShellRecorderTest() {
        start_window_system();
        archive = device_.path("Temp/" + to_utf8(expand_path(u"%app_name%.zip")));
    }
    ~ShellRecorderTest() override { stop(); }

    // The stylus mark the recording asks for.
    void put_mark_picture() {
        Bitmap mark(kMarkSize, kMarkSize);
        for (std::int32_t y = 0; y < kMarkSize; ++y)
            for (std::int32_t x = 0; x < kMarkSize; ++x) mark.row(y)[x] = kMark;
        ASSERT_TRUE(save_bmp_file(mark, device_.path("Temp/OrvanoRecordPicture.bmp")));
    }

    void start() {
        app = std::make_unique<Application>(u"Recorded");
        app->set_clock([this] { return clock; });
        app->set_direct(0);
        app->show_form(&form, false, false);
        drain();
    }
    // Ends the application, which closes the archive.
    void stop() {
        if (!app) return;
        while (app->form_count() > 0) app->close_form(app->top_form(), false);
        app.reset();
    }
    // One frame of the main loop, only 5 ms later.
    void frame() {
        clock += 5;
        drain();
        app->tick(true);
    }

    std::string archive;
    std::uint32_t clock = 100000;
    RecordingForm form;
    std::unique_ptr<Application> app;
};

TEST_F(ShellRecorderTest, WithoutThePictureNothingIsRecorded) {
    start();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_DOUBLE_EQ(app->last_dt(), 0.005);
    stop();
    EXPECT_FALSE(std::filesystem::exists(archive));
}

TEST_F(ShellRecorderTest, EveryFrameIsANumberedBitmapWithTheStylusMarkWhilePressed) {
    put_mark_picture();
    start();
    const std::uint32_t before_press = device::tick_count();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_DOUBLE_EQ(app->last_dt(), 0.04);  // recorded frames are a 25th of a second apart

    device::input_pointer(device::PointerAction::Down, 100, 200);
    frame();
    ASSERT_EQ(form.buttons.size(), 1u);
    // Pointer times go at the pace of the recording.
    EXPECT_LE(form.buttons[0].time, static_cast<std::uint32_t>(device::tick_count() * 0.16) + 1);
    EXPECT_GE(form.buttons[0].time + 1, static_cast<std::uint32_t>(before_press * 0.16));
    // The mark is in the recording only, not on the screen.
    const device::Frame shown = device::screen_shot();
    EXPECT_NE(shown.pixels[static_cast<std::size_t>(200) * shown.width + 100], kMark);
    device::input_pointer(device::PointerAction::Up, 100, 200);
    frame();
    frame();
    stop();
    // A sample archive for trying tools/recording-to-gif.sh by hand.
    if (const char* keep = std::getenv("THREADLY_KEEP_RECORDING"))
        std::filesystem::copy_file(archive, keep, std::filesystem::copy_options::overwrite_existing);

    const std::vector<ArchivedFile> files = read_archive(archive);
    ASSERT_GE(files.size(), 5u);
    int marked = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05zu.bmp", i);
        EXPECT_EQ(files[i].name, name);
        const auto picture = load_565_bytes(files[i].bytes.data(), files[i].bytes.size(), u"frame");
        ASSERT_TRUE(picture && !picture->empty()) << name;
        ASSERT_EQ(picture->width, 480);
        ASSERT_EQ(picture->height, 640);
        const Bitmap& pixels = *picture->bitmap;
        // Centred on the stylus: its corners and its middle.
        const bool mark = pixels.row(200)[100] == kMark && pixels.row(196)[96] == kMark && pixels.row(204)[104] == kMark;
        EXPECT_NE(pixels.row(190)[100], kMark) << name;  // only the mark's own pixels
        if (mark) ++marked;
        if (i == 0 || i == files.size() - 1) {
            EXPECT_FALSE(mark) << name << ": the stylus was up";
        }
    }
    EXPECT_GE(marked, 1);
}

}  // namespace
}  // namespace threadly
