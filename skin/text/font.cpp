/*
 * Builds FreeType-backed fonts from descriptions and caches them for the whole process. The
 * `FontRep` constructor asks `FontStyle::find` (fontconfig) for candidates, opens the first one
 * that works as the font's own `SizedFace`, and reads the line and underline metrics once. `glyph`
 * renders characters lazily through `FontFaces::face_for`, which tries the own face first and then
 * a fallback candidate opened on demand. It keeps each result in a per-font map and records
 * advances for code points below 0x500. `font_for` deduplicates fonts by their full description
 * using `DescHash`.
 */
#include "skin/text/font.h"

#include "platform/log.h"
#include "platform/text.h"
#include "skin/text/font_match.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace threadly {
namespace {

// Glyph bitmaps stay bounded whatever size a skin asks for.
constexpr std::int32_t kMaxEmPixels = 1024;
// The face name handed to the font matcher is cut to this many characters.
constexpr std::size_t kMaxFaceName = 31;

// Scales font units to pixels, rounding halves away from zero. For example, 1854 units at em 16
// with 2048 units per em gives (29664 + 1024) / 2048 = 14, and -434 gives -3. A non-positive
// units-per-em yields 0.
std::int32_t scale_units(std::int64_t units, std::int32_t em, std::int32_t units_per_em) {
    if (units_per_em <= 0) return 0;
    const std::int64_t scaled = units * em;
    return static_cast<std::int32_t>(scaled >= 0 ? (scaled + units_per_em / 2) / units_per_em
                                                 : -((-scaled + units_per_em / 2) / units_per_em));
}

std::u16string cut_face_name(const std::u16string& face) {
    if (face.size() <= kMaxFaceName) return face;
    std::u16string cut = face.substr(0, kMaxFaceName);
    // If the cut ends on a high surrogate, that unit is dropped, leaving 30 units rather than half
    // a pair.
    if (cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.pop_back();  // never half a pair
    return cut;
}

}  // namespace

// One face at the font's pixel size, with the bold and slant it has to fake.
struct SizedFace {
    std::shared_ptr<SharedFace> shared;
    // Each `SizedFace` owns its own FT_Size on a face that may be shared, so fonts of different
    // sizes can use the same file without resetting each other.
    FT_Size size = nullptr;
    bool embolden = false;
    bool oblique = false;
    std::u16string family;

    ~SizedFace() {
        if (size) FT_Done_Size(size);
    }
};

// The FreeType side of a FontRep: its faces and the glyphs drawn so far.
class FontFaces {
public:
    std::shared_ptr<FontStyle> style;
    std::u16string lookup_name;
    std::int32_t em = 0;
    // The first candidate that opens; it is null only during construction, and `faces_` is set
    // only once this is non-null.
    std::unique_ptr<SizedFace> own;
    // Fallback faces by candidate index, opened when a character first needs one.
    std::unordered_map<int, std::unique_ptr<SizedFace>> fallbacks;
    std::unordered_map<char32_t, Glyph> glyphs;

    std::unique_ptr<SizedFace> make_sized(const FaceCandidate& candidate, bool bold, bool italic) const {
        std::shared_ptr<SharedFace> shared = SharedFace::open(candidate.file, candidate.index);
        if (!shared) return nullptr;
        auto sized = std::make_unique<SizedFace>();
        FT_Face face = shared->face();
        if (FT_New_Size(face, &sized->size) != 0) return nullptr;
        // `FT_Set_Pixel_Sizes` applies to the active size, so the new size must be activated
        // first. If setting the size fails, the size is released here and `size` is cleared so the
        // destructor does not free it a second time.
        FT_Activate_Size(sized->size);
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) {
            FT_Done_Size(sized->size);
            sized->size = nullptr;
            return nullptr;
        }
        sized->shared = std::move(shared);
        // Bold and slant are synthesised only when the chosen face lacks them: the face is lighter
        // than demibold, or it is upright while italic was asked for.
        sized->embolden = bold && candidate.weight < FC_WEIGHT_DEMIBOLD;
        sized->oblique = italic && candidate.upright;
        sized->family = candidate.family;
        return sized;
    }

    // The face that draws a character and its glyph index there.
    std::pair<SizedFace*, FT_UInt> face_for(char32_t c, bool bold, bool italic) {
        if (const FT_UInt index = FT_Get_Char_Index(own->shared->face(), c); index != 0) return {own.get(), index};
        // Only a positive candidate index is tried as a fallback. A failed open leaves the slot
        // empty, so a later character tries the open again.
        const int candidate = style->fallback_for(c);
        if (candidate > 0) {
            auto& slot = fallbacks[candidate];
            if (!slot) slot = make_sized(style->candidate(static_cast<std::size_t>(candidate)), bold, italic);
            if (slot) {
                if (const FT_UInt index = FT_Get_Char_Index(slot->shared->face(), c); index != 0)
                    return {slot.get(), index};
            }
        }
        // No face has the character; `glyph` then renders index 0 of the own face.
        return {nullptr, 0};
    }

    Glyph render(SizedFace& sized, FT_UInt index) const {
        Glyph glyph;
        FT_Face face = sized.shared->face();
        // The face may be shared with other sizes, so this size is made active again before every
        // load.
        FT_Activate_Size(sized.size);
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0) return glyph;
        FT_GlyphSlot slot = face->glyph;
        // Advances are in 26.6 fixed point. The slant does not change the advance; emboldening
        // widens it by the stroke strength.
        FT_Pos advance = slot->advance.x;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (sized.oblique) {
                FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
                FT_Outline_Transform(&slot->outline, &shear);
            }
            if (sized.embolden) {
                // The stroke strength is em/24 pixels in 26.6 units, with at least half a pixel
                // (32). At em 48 it is 128, which is two pixels.
                const FT_Pos strength = std::max<FT_Pos>(32, em * 64 / 24);
                FT_Outline_Embolden(&slot->outline, strength);
                advance += strength;
            }
        }
        // The advance is rounded to the nearest pixel: 672 (10.5 px) becomes (672 + 32) >> 6 = 11.
        // It is set before rendering, so a glyph that fails to render still moves the pen.
        glyph.advance = static_cast<std::int32_t>((advance + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // Pixel modes other than gray and mono keep the advance but get no bitmap.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return glyph;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<std::int32_t>(bitmap.width);
        glyph.height = static_cast<std::int32_t>(bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height));
        for (std::int32_t y = 0; y < glyph.height; ++y) {
            // The pitch is signed and may be negative for bottom-up bitmaps, so the row offset is
            // computed as `ptrdiff_t`.
            const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            std::uint8_t* out = glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                std::copy_n(row, glyph.width, out);
            } else {
                // In mono mode each bit is one pixel, most significant bit first; it is widened to
                // full or zero coverage.
                for (std::int32_t x = 0; x < glyph.width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            }
        }
        return glyph;
    }
};

FontRep::FontRep(FontDesc desc) : desc_(std::move(desc)) {
    // -1 in the table means the character has not been seen yet.
    latin_advance_.fill(-1);
    pixel_height_ = font_pixel_height(desc_.size, desc_.multiplier);
    // A size of 0, or a pixel height of 0, leaves `faces_` null. Every metric then stays 0 and
    // every glyph is empty.
    if (desc_.size == 0 || pixel_height_ == 0) return;
    const std::uint32_t start = tick_count();

    auto faces = std::make_unique<FontFaces>();
    faces->lookup_name = cut_face_name(desc_.face);
    // A negative height asks for the same size as its magnitude.
    faces->em = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::abs(static_cast<std::int64_t>(pixel_height_)), kMaxEmPixels));
    faces->style = FontStyle::find(to_utf8(faces->lookup_name), desc_.bold, desc_.italic);
    // The best candidate that opens is the font's own face.
    for (std::size_t i = 0; i < faces->style->size() && !faces->own; ++i)
        faces->own = faces->make_sized(faces->style->candidate(i), desc_.bold, desc_.italic);
    if (!faces->own) {
        log() << u"ERROR: FontRep::FontRep() Failed to create font\n";
        return;
    }
    log() << u"FontRep::FontRep {" << desc_.face << u"} created in " << static_cast<int>(tick_count() - start)
          << u" ms\n";

    FT_Face face = faces->own->shared->face();
    const std::int32_t upem = face->units_per_EM;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    std::int64_t ascent_units = face->ascender;
    std::int64_t descent_units = -static_cast<std::int64_t>(face->descender);
    // The OS/2 Windows ascent and descent are used when the table is present, valid and not both
    // zero. Otherwise the face's ascender and descender apply; FreeType gives the descender as a
    // negative value, hence the negation.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent_units = os2->usWinAscent;
        descent_units = os2->usWinDescent;
    }
    const std::int32_t em = faces->em;
    const std::int32_t ascent = scale_units(ascent_units, em, upem);
    const std::int32_t descent = scale_units(descent_units, em, upem);
    // If the metrics fail, `height_` stays 0 but the face is still kept, so glyphs still render.
    if (upem <= 0 || ascent + descent <= 0) {
        log() << u"GetTextMetrics failed: {" << desc_.face << u"}\n";
    } else {
        height_ = ascent + descent;
        descent_ = descent;
        internal_leading_ = std::max(0, height_ - em);
    }
    underline_thickness_ = std::max(1, scale_units(face->underline_thickness, em, upem));
    // FreeType puts the underline position, the stroke's centre, below the baseline as a negative
    // value. Subtracting half the thickness gives the top of the stroke. For example, thickness
    // 150 and position -217 at em 16 with 2048 units per em give thickness 1 and offset 2.
    underline_offset_ = std::max(1, scale_units(-face->underline_position, em, upem) - underline_thickness_ / 2);
    faces_ = std::move(faces);
}

FontRep::~FontRep() = default;

const Glyph& FontRep::glyph(char32_t c) const {
    static const Glyph kEmpty;
    // Control characters, and every character when there is no face, are recorded with advance 0
    // so that `advance` skips the lookup next time.
    if (!faces_ || c < 0x20 || c == 0x7F) {
        if (c < latin_advance_.size()) latin_advance_[c] = 0;
        return kEmpty;
    }
    // Glyphs are kept in a node-based map, so returned references survive later insertions.
    if (const auto found = faces_->glyphs.find(c); found != faces_->glyphs.end()) return found->second;
    auto [face, index] = faces_->face_for(c, desc_.bold, desc_.italic);
    // Nobody has it: the own face's missing-glyph box.
    if (!face) face = faces_->own.get();
    const Glyph& glyph = faces_->glyphs.emplace(c, faces_->render(*face, index)).first->second;
    if (c < latin_advance_.size()) latin_advance_[c] = glyph.advance;
    return glyph;
}

std::u16string FontRep::face_name_for(char32_t c) const {
    if (!faces_) return {};
    // May open a fallback face as a side effect, just as `glyph` does.
    const SizedFace* face = faces_->face_for(c, desc_.bold, desc_.italic).first;
    return face ? face->family : std::u16string();
}

std::u16string FontRep::face_name() const { return faces_ ? faces_->own->family : std::u16string(); }

std::u16string FontRep::lookup_name() const { return faces_ ? faces_->lookup_name : std::u16string(); }

namespace {

struct DescHash {
    std::size_t operator()(const FontDesc& d) const {
        std::size_t h = std::hash<std::u16string>()(d.face);
        // Mixes the face with the size, the multiplier and the three flags packed into one value;
        // equality still compares every field.
        for (std::int64_t v : {std::int64_t{d.size}, std::int64_t{d.multiplier},
                               std::int64_t{d.bold * 4 + d.italic * 2 + d.underline}})
            h = h * 1000003u ^ std::hash<std::int64_t>()(v);
        return h;
    }
};

std::unordered_map<FontDesc, std::shared_ptr<const FontRep>, DescHash>& font_cache() {
    static std::unordered_map<FontDesc, std::shared_ptr<const FontRep>, DescHash> cache;
    return cache;
}

}  // namespace

std::shared_ptr<const FontRep> font_for(const FontDesc& desc) {
    auto& cache = font_cache();
    // Entries are never removed, so each font lives as long as the process.
    if (const auto found = cache.find(desc); found != cache.end()) return found->second;
    auto font = std::make_shared<const FontRep>(desc);
    cache.emplace(desc, font);
    return font;
}

std::shared_ptr<const FontRep> font_with_size(const FontRep& font, std::int32_t size) {
    FontDesc desc = font.desc();
    // Only the size changes; the face, flags and multiplier are kept, so fonts at the same size
    // share one cache entry.
    desc.size = size;
    return font_for(desc);
}

std::size_t font_cache_size() { return font_cache().size(); }

}  // namespace threadly
