// Font descriptions and the font objects a skin's font table holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

// A font of a skin's font table. Text drawing extends it with glyphs and metrics.
class FontRep {
public:
    explicit FontRep(FontDesc desc) : desc_(std::move(desc)) {}
    virtual ~FontRep() = default;
    const FontDesc& desc() const { return desc_; }

private:
    FontDesc desc_;
};

// Turns a description into a font (the font cache plugs in here).
using FontFactory = std::function<std::shared_ptr<const FontRep>(const FontDesc&)>;

}  // namespace threadly
