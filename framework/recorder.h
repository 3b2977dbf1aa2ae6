// Screen recording, a development aid: when "/Temp/OrvanoRecordPicture.bmp" exists at
// start, every frame goes into "/Temp/" + "%app_name%.zip" as a numbered BMP file,
// with that picture drawn as the stylus mark where the stylus is down.
#pragma once

#include "skin/draw/bitmap.h"
#include "skin/draw/render_surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

struct Picture;

class ScreenRecorder {
public:
    // Null when the picture is absent (the normal case) or the archive cannot be made.
    static std::unique_ptr<ScreenRecorder> open_if_requested();
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    void add_frame(const Bitmap& frame, bool stylus_down, std::int32_t x, std::int32_t y);
    int frames() const { return counter_; }

private:
    ScreenRecorder(void* zip, std::shared_ptr<Picture> cursor);

    void* zip_;  // the minizip archive
    std::shared_ptr<Picture> cursor_;
    RenderSurface work_;
    std::vector<unsigned char> bmp_;
    int counter_ = 0;
};

// The bytes of a 16-bit bit-field BMP file of the bitmap (bottom row first).
void encode_bmp(const Bitmap& bitmap, std::vector<unsigned char>& out);

}  // namespace threadly
