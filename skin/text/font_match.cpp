/*
 * Finds installed faces for a family, weight and slant through fontconfig and opens them with
 * FreeType, keeping one result per process for each request. FontStyle::find asks fontconfig for a
 * closeness-sorted font list, keeps the outline faces that are not colour and that report a
 * character set, and caches the style under its family, bold and italic key. SharedFace::open
 * caches opened faces under file and face index, failures included. The two library singletons are
 * held by shared pointer in every face and style, so each library lives as long as anything that
 * uses it. fallback_for answers per character from the cached candidates.
 */
#include "skin/text/font_match.h"

#include "platform/log.h"
#include "platform/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace threadly {

// The FreeType library handle; every face keeps it alive.
class FreeTypeLibrary {
public:
    FreeTypeLibrary() {
        // On failure the handle is cleared, so SharedFace::open sees a null library and logs each
        // font file as failing to open rather than calling FreeType.
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            log() << u"ERROR: FreeType failed to start\n";
        }
    }
    ~FreeTypeLibrary() {
        if (library_) FT_Done_FreeType(library_);
    }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    FT_Library get() const { return library_; }

    static std::shared_ptr<FreeTypeLibrary> instance() {
        // A function-local static is created once, even under concurrent first calls; callers
        // share the one pointer.
        static const std::shared_ptr<FreeTypeLibrary> library = std::make_shared<FreeTypeLibrary>();
        return library;
    }

private:
    FT_Library library_ = nullptr;
};

// Fontconfig, started on first use and finished when the last style is gone (which
// also returns what its configuration holds).
class FontconfigSession {
public:
    FontconfigSession() : config_(FcConfigGetCurrent()) {}
    ~FontconfigSession() {
        // FcFini is called only when a current configuration was obtained at construction.
        if (config_) FcFini();
    }
    FontconfigSession(const FontconfigSession&) = delete;
    FontconfigSession& operator=(const FontconfigSession&) = delete;

    FcConfig* config() const { return config_; }

    static std::shared_ptr<FontconfigSession> instance() {
        static const std::shared_ptr<FontconfigSession> session = std::make_shared<FontconfigSession>();
        return session;
    }

private:
    FcConfig* config_;
};

SharedFace::~SharedFace() { FT_Done_Face(face_); }

std::shared_ptr<SharedFace> SharedFace::open(const std::string& file, int index) {
    // The map holds a reference to every face, so an opened face stays open for the life of the
    // map, and a request for the same file and index returns the same object.
    static std::map<std::pair<std::string, int>, std::shared_ptr<SharedFace>> opened;
    const auto key = std::make_pair(file, index);
    if (const auto found = opened.find(key); found != opened.end()) return found->second;
    std::shared_ptr<FreeTypeLibrary> library = FreeTypeLibrary::instance();
    FT_Face face = nullptr;
    if (!library->get() || FT_New_Face(library->get(), file.c_str(), index, &face) != 0) {
        log() << u"ERROR: font file failed to open {" << to_utf16(file) << u"}\n";
        // Caching null means a file that fails is tried and logged only once; later calls return
        // null without a log line.
        opened[key] = nullptr;  // asked once
        return nullptr;
    }
    // FreeType picks a Unicode map when the face has one; a face without is useless
    // for UTF-16 text but still measures (every character falls back).
    auto shared = std::shared_ptr<SharedFace>(new SharedFace(std::move(library), face));
    opened[key] = shared;
    return shared;
}

FontStyle::~FontStyle() {
    for (FaceCandidate& candidate : candidates_) FcCharSetDestroy(candidate.charset);
}

std::shared_ptr<FontStyle> FontStyle::find(const std::string& family, bool bold, bool italic) {
    static std::map<std::tuple<std::string, bool, bool>, std::shared_ptr<FontStyle>> styles;
    const auto key = std::make_tuple(family, bold, italic);
    if (const auto found = styles.find(key); found != styles.end()) return found->second;

    auto style = std::shared_ptr<FontStyle>(new FontStyle());
    // The style is cached before fontconfig is queried, so a failed query leaves an empty style in
    // the cache and later calls return it without asking again.
    styles[key] = style;
    style->session_ = FontconfigSession::instance();
    FcConfig* config = style->session_->config();
    FcPattern* pattern = FcPatternCreate();
    if (!config || !pattern) {
        if (pattern) FcPatternDestroy(pattern);
        log() << u"ERROR: fontconfig is not available\n";
        return style;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Configuration substitution and then default substitution must both run on the pattern before
    // it is sorted, or unset properties would not take part in the match.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FcResult result = FcResultNoMatch;
    // Without trimming, the sorted set lists every font fontconfig knows, ordered from best match
    // to worst.
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!sorted) return style;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcChar8* file = nullptr;
        FcBool outline = FcFalse;
        FcBool color = FcFalse;
        FcCharSet* charset = nullptr;
        // A font is skipped when it has no file, is not an outline font, is marked as colour, or
        // has no character set; a font with no colour property is kept.
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
        if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) continue;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) continue;
        FaceCandidate candidate;
        candidate.file = reinterpret_cast<const char*>(file);
        // When the font has no index, the candidate keeps index 0.
        FcPatternGetInteger(font, FC_INDEX, 0, &candidate.index);
        FcChar8* name = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch)
            candidate.family = to_utf16(reinterpret_cast<const char*>(name));
        candidate.weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &candidate.weight);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        candidate.upright = slant == FC_SLANT_ROMAN;
        // The sorted set owns the charset and is destroyed below, so a reference is added here and
        // released in the destructor.
        candidate.charset = FcCharSetCopy(charset);
        style->candidates_.push_back(std::move(candidate));
    }
    FcFontSetDestroy(sorted);
    return style;
}

int FontStyle::fallback_for(char32_t c) {
    if (const auto found = fallback_.find(c); found != fallback_.end()) return found->second;
    int chosen = -1;
    // The search starts at 1 because candidate 0 is the font's own face; a result of -1 is cached
    // too, so a character no candidate has is searched only once.
    for (std::size_t i = 1; i < candidates_.size(); ++i) {
        if (FcCharSetHasChar(candidates_[i].charset, c)) {
            chosen = static_cast<int>(i);
            break;
        }
    }
    fallback_[c] = chosen;
    return chosen;
}

}  // namespace threadly
