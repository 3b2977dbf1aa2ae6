// Font descriptions and the font objects a skin's font table holds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace threadly {

struct FontDesc {
    std::int32_t size = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::u16string face = u"Tahoma";
    std::int32_t multiplier = 1;  // 2^scale: the size is for the design density
    friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

// Reads "size bold italic underline face" over a starting description: four decimal
// numbers (optional sign), each after any white space, then after more white space
// the rest of the text is the face name (blanks included). A flag is on when not 0.
// Parsing stops at the first part that does not read; the fields not reached keep
// their values.
FontDesc parse_font_spec(std::u16string_view spec, FontDesc start);

// The character height in pixels of a font of `size` at `multiplier`: n = size x
// multiplier; for n from 0 to 19 a fixed table (0, 1, 3, 4, 6, ...), beyond it
// n x 96 / 72 truncated. Saturates instead of overflowing.
std::int32_t font_pixel_height(std::int32_t size, std::int32_t multiplier);

// One rendered character: an 8-bit coverage bitmap placed relative to the pen on the
// baseline, and how far the pen moves.
struct Glyph {
    std::int32_t advance = 0;
    std::int32_t left = 0;  // from the pen to the bitmap's first column
    std::int32_t top = 0;   // from the baseline up to the bitmap's first row
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> coverage;  // width x height, rows top first
};

class FontFaces;

// A font made from a description: a face found by name through fontconfig, set to the
// pixel height of the description, with the metrics taken once at creation. Characters
// the face lacks come from a fallback face that has them. Size 0 makes no face.
class FontRep {
public:
    explicit FontRep(FontDesc desc);
    virtual ~FontRep();
    FontRep(const FontRep&) = delete;
    FontRep& operator=(const FontRep&) = delete;

    const FontDesc& desc() const { return desc_; }
    bool has_face() const { return faces_ != nullptr; }
    std::int32_t pixel_height() const { return pixel_height_; }
    // Line height (ascent + descent), descent and the leading inside the height; 0
    // when there is no face.
    std::int32_t height() const { return height_; }
    std::int32_t descent() const { return descent_; }
    std::int32_t internal_leading() const { return internal_leading_; }
    std::int32_t ascent() const { return height_ - descent_; }
    // Underline stroke: its top below the baseline, and its thickness.
    std::int32_t underline_offset() const { return underline_offset_; }
    std::int32_t underline_thickness() const { return underline_thickness_; }

    // The glyph of a character (a code point), rendered on first use and kept. Control
    // characters are empty and take no room. Without a face every glyph is empty.
    const Glyph& glyph(char32_t c) const;
    // The family name of the face that draws the character (the font's own or a
    // fallback); empty when no installed face has it or there is no face.
    std::u16string face_name_for(char32_t c) const;
    // The family name of the font's own face; empty without a face.
    std::u16string face_name() const;
    // The face name the font was looked up by: the description's, cut to 31 characters.
    std::u16string lookup_name() const;

    // How far the pen moves for a character (a table lookup for Latin, Greek and
    // Cyrillic characters once they were seen).
    std::int32_t advance(char32_t c) const {
        if (c < latin_advance_.size() && latin_advance_[c] >= 0) return latin_advance_[c];
        return glyph(c).advance;
    }

private:
    FontDesc desc_;
    std::int32_t pixel_height_ = 0;
    std::int32_t height_ = 0;
    std::int32_t descent_ = 0;
    std::int32_t internal_leading_ = 0;
    std::int32_t underline_offset_ = 0;
    std::int32_t underline_thickness_ = 0;
    std::unique_ptr<FontFaces> faces_;
    mutable std::array<std::int32_t, 0x500> latin_advance_;
};

// Turns a description into a font (the font cache by default; see skin/font.h).
using FontFactory = std::function<std::shared_ptr<const FontRep>(const FontDesc&)>;

}  // namespace threadly
