/*
 * Draws text into RGB565 frames using FreeType glyphs from the font that fontconfig matches for
 * the name "Tahoma". One process-wide Face renders each character once per pixel size into an
 * 8-bit coverage map and caches it. A character the main face lacks is looked up in a fallback
 * face that fontconfig finds for that character. draw_text walks UTF-16 text as code points,
 * blends each glyph's coverage into the frame inside a clip rectangle and advances a pen.
 * text_width sums the same advances without drawing.
 */
#include "device/screen/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace device {
namespace {

// Holds offsets from the pen and baseline, the bitmap size, the advance in whole pixels and
// width*rows coverage bytes from 0 to 255.
struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<std::uint8_t> coverage;
};

// The face the program's default font resolves to ("Tahoma" asks for a plain sans).
class Face {
public:
    // If FreeType or the font fails, library_ or face_ stays null and glyph returns blank glyphs
    // that are half the size wide.
    Face() {
        if (FT_Init_FreeType(&library_) != 0) {
            std::fprintf(stderr, "screen text: FreeType does not start\n");
            library_ = nullptr;
            return;
        }
        const std::string file = find_file();
        if (file.empty() || FT_New_Face(library_, file.c_str(), 0, &face_) != 0) {
            std::fprintf(stderr, "screen text: no usable font face\n");
            face_ = nullptr;
        }
    }
    ~Face() {
        for (auto& [file, face] : fallbacks_)
            if (face) FT_Done_Face(face);
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // Glyphs are cached by (size, code), so each character is rendered once per size. Map nodes do
    // not move, so the returned reference stays valid while the Face lives.
    const Glyph& glyph(char32_t code, int size) {
        auto key = std::make_pair(size, code);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        Glyph g;
        FT_Face face = face_for(code);
        // The pixel size is set on every miss because one face serves all sizes, and fallback
        // faces are only sized here.
        if (face && FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) == 0 &&
            FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = int(slot->bitmap.width);
            g.rows = int(slot->bitmap.rows);
            // advance.x is 26.6 fixed point, and adding 32 before the shift rounds to the nearest
            // pixel: 448 (7.0) gives 7, while 480 (7.5) gives 8.
            g.advance = int((slot->advance.x + 32) >> 6);
            g.coverage.resize(std::size_t(g.width) * std::size_t(g.rows));
            for (int y = 0; y < g.rows; ++y)
                std::copy_n(slot->bitmap.buffer + std::ptrdiff_t(y) * slot->bitmap.pitch, g.width,
                            g.coverage.begin() + std::ptrdiff_t(y) * g.width);
        } else {
            // A character no face can render still moves the pen by half the size, for example 6
            // pixels at size 12, and has no coverage to draw.
            g.advance = size / 2;
        }
        return cache_.emplace(key, std::move(g)).first->second;
    }

    int ascent(int size) {
        if (!face_ || FT_Set_Pixel_Sizes(face_, 0, FT_UInt(size)) != 0) return size;
        // Rounded up from 26.6 fixed point by adding 63 before the shift, so 641 becomes 11.
        return int((face_->size->metrics.ascender + 63) >> 6);
    }
    int line_height(int size) {
        // Without a face, the line height is 1.25 times the size, for example 15 at size 12.
        if (!face_ || FT_Set_Pixel_Sizes(face_, 0, FT_UInt(size)) != 0) return size + size / 4;
        return int((face_->size->metrics.height + 63) >> 6);
    }

private:
    // The main face, or a fallback face that has the character (arrows, scripts the
    // main face lacks), found once per character by fontconfig.
    FT_Face face_for(char32_t code) {
        // A null main face, or one whose char index is non-zero, is returned at once; index 0
        // means the character is missing.
        if (!face_ || FT_Get_Char_Index(face_, code) != 0) return face_;
        auto known = fallback_of_.find(code);
        if (known != fallback_of_.end()) return known->second;
        FT_Face found = nullptr;
        const std::string file = find_file(code);
        if (!file.empty()) {
            auto loaded = fallbacks_.find(file);
            if (loaded == fallbacks_.end()) {
                FT_Face face = nullptr;
                if (FT_New_Face(library_, file.c_str(), 0, &face) != 0) face = nullptr;
                loaded = fallbacks_.emplace(file, face).first;
            }
            if (loaded->second && FT_Get_Char_Index(loaded->second, code) != 0) found = loaded->second;
        }
        // A miss is remembered too, mapped to the main face, so fontconfig is asked at most once
        // per character.
        fallback_of_[code] = found ? found : face_;
        return fallback_of_[code];
    }

    static std::string find_file(char32_t code = 0) {
        std::string file;
        // A fresh fontconfig configuration is loaded and destroyed on each call, that is, at
        // construction and once per character missing from the main face.
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (!config) return file;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Tahoma"));
        if (pattern && code) {
            FcCharSet* chars = FcCharSetCreate();
            FcCharSetAddChar(chars, code);
            FcPatternAddCharSet(pattern, FC_CHARSET, chars);
            // The charset steers the match toward fonts that cover the character. The best match
            // may still lack it, which is why face_for checks the char index again.
            FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
            FcCharSetDestroy(chars);
        }
        if (pattern) {
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
                FcChar8* path = nullptr;
                if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                    file = reinterpret_cast<const char*>(path);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        FcConfigDestroy(config);
        return file;
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::map<std::pair<int, char32_t>, Glyph> cache_;
    std::map<std::string, FT_Face> fallbacks_;
    std::map<char32_t, FT_Face> fallback_of_;
};

// One per process; the window system's UI thread is its only user.
Face& face() {
    // Built on first use; C++ runs a function-local static's initialisation only once, even under
    // concurrent first calls.
    static Face instance;
    return instance;
}

// Mixes each 5/6/5 channel as a/255 of src over dst. For example, red 31 at a = 128 over 0 gives
// 31*128/255 = 15.
inline std::uint16_t blend(std::uint16_t dst, std::uint16_t src, unsigned a) {
    if (a >= 255) return src;
    if (a == 0) return dst;
    const unsigned r = (((src >> 11) & 31) * a + ((dst >> 11) & 31) * (255 - a)) / 255;
    const unsigned g = (((src >> 5) & 63) * a + ((dst >> 5) & 63) * (255 - a)) / 255;
    const unsigned b = ((src & 31) * a + (dst & 31) * (255 - a)) / 255;
    return std::uint16_t(r << 11 | g << 5 | b);
}

// UTF-16 units to code points, pairs joined.
template <typename F>
void each_code_point(std::u16string_view text, F f) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate is joined only with a following low surrogate; an unpaired one is
        // passed on as its own value.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        f(c);
    }
}

}  // namespace

void fill_rect(Frame& frame, const Rect& rect, std::uint16_t color) {
    // The rectangle is clamped to the frame; an empty or inverted one gives a zero count and draws
    // nothing.
    const int x0 = std::max(rect.left, 0), x1 = std::min(rect.right, frame.width);
    const int y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, frame.height);
    for (int y = y0; y < y1; ++y)
        std::fill_n(frame.pixels.begin() + std::ptrdiff_t(y) * frame.width + x0, std::max(0, x1 - x0), color);
}

int draw_text(Frame& frame, int x, int baseline, std::u16string_view text, int size, std::uint16_t color,
              const Rect& clip) {
    // The clip is intersected with the frame, so only pixels inside both are written, each checked
    // on its own.
    const int x0 = std::max(clip.left, 0), x1 = std::min(clip.right, frame.width);
    const int y0 = std::max(clip.top, 0), y1 = std::min(clip.bottom, frame.height);
    int pen = x;
    each_code_point(text, [&](char32_t code) {
        const Glyph& g = face().glyph(code, size);
        for (int row = 0; row < g.rows; ++row) {
            const int y = baseline - g.top + row;
            if (y < y0 || y >= y1) continue;
            for (int col = 0; col < g.width; ++col) {
                const int px = pen + g.left + col;
                if (px < x0 || px >= x1) continue;
                std::uint16_t& dst = frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(px)];
                dst = blend(dst, color, g.coverage[std::size_t(row) * std::size_t(g.width) + std::size_t(col)]);
            }
        }
        pen += g.advance;
    });
    // Returns the pen's travel in pixels, which is the same as text_width for the same text and
    // size, whatever the clip cut away.
    return pen - x;
}

int text_width(std::u16string_view text, int size) {
    int width = 0;
    each_code_point(text, [&](char32_t code) { width += face().glyph(code, size).advance; });
    return width;
}

// Measures a single UTF-16 unit, so a lone surrogate is measured as its own value.
int text_advance(char16_t unit, int size) { return text_width(std::u16string_view(&unit, 1), size); }
int text_ascent(int size) { return face().ascent(size); }
int text_line_height(int size) { return face().line_height(size); }

}  // namespace device
