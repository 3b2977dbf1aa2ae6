/*
 * Records frames into a zip archive when a marker picture exists at start. open_if_requested
 * checks for the picture, loads it as the stylus mark and opens the archive. Each add_frame
 * encodes one BMP entry named from a running counter, and the destructor closes the archive.
 */
#include "framework/recorder.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "skin/draw/blender.h"
#include "skin/draw/color.h"
#include "skin/draw/draw_picture.h"
#include "skin/draw/picture.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace threadly {

std::unique_ptr<ScreenRecorder> ScreenRecorder::open_if_requested() {
    const std::string picture_file = host_path(expand_path(u"/Temp/OrvanoRecordPicture.bmp"));
    std::error_code error;
    // A missing file, or an error while checking for it, means no recording.
    if (!std::filesystem::is_regular_file(picture_file, error)) return nullptr;
    std::shared_ptr<Picture> cursor = load_565(u"/Temp/OrvanoRecordPicture");
    if (!cursor || cursor->empty()) return nullptr;
    // A macro is expanded only at the start of a path, so the name is expanded alone.
    const std::string archive = host_path(u"/Temp/" + expand_path(u"%app_name%.zip"));
    // APPEND_STATUS_CREATE starts a new archive at that path.
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        log() << u"ScreenRecorder: cannot create the archive\n";
        return nullptr;
    }
    return std::unique_ptr<ScreenRecorder>(new ScreenRecorder(zip, std::move(cursor)));
}

ScreenRecorder::ScreenRecorder(void* zip, std::shared_ptr<Picture> cursor) : zip_(zip), cursor_(std::move(cursor)) {}

ScreenRecorder::~ScreenRecorder() { zipClose(static_cast<zipFile>(zip_), nullptr); }

void ScreenRecorder::add_frame(const Bitmap& frame, bool stylus_down, std::int32_t x, std::int32_t y) {
    const Bitmap* picture = &frame;
    if (stylus_down) {
        // The mark goes on a copy: the frame itself stays as the program drew it.
        work_.recreate(frame.size());
        // Copied row by row using the stride, so any padding at the end of each row is copied too.
        for (std::int32_t row = 0; row < frame.height(); ++row)
            std::memcpy(work_.bitmap().row(row), frame.row(row), static_cast<std::size_t>(frame.stride()));
        const auto blender = color_key_blender();
        // Centred on the stylus: a 16 by 16 mark at (50, 40) is drawn from (42, 32).
        blit(*cursor_->bitmap, work_, Point{x - cursor_->width / 2, y - cursor_->height / 2}, *blender);
        picture = &work_.bitmap();
    }
    encode_bmp(*picture, bmp_);
    char name[32];
    // Names use five zero-padded digits, starting at "00000.bmp". The counter advances even when
    // the entry then fails, so a failed frame leaves a gap in the numbers.
    std::snprintf(name, sizeof name, "%05d.bmp", counter_++);
    zipFile zip = static_cast<zipFile>(zip_);
    if (zipOpenNewFileInZip64(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
        log() << u"ScreenRecorder: frame not written\n";
        return;
    }
    zipWriteInFileInZip(zip, bmp_.data(), static_cast<unsigned>(bmp_.size()));
    zipCloseFileInZip(zip);
}

}  // namespace threadly
