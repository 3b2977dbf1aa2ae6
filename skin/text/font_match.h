// Installed faces found through fontconfig and opened with FreeType, shared by every
// font of the process. Used by FontRep only; nothing here draws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
typedef struct _FcCharSet FcCharSet;

namespace threadly {

class FreeTypeLibrary;
class FontconfigSession;

// One opened font file (face index inside it). Sizes are made on it per font.
class SharedFace {
public:
    ~SharedFace();
    SharedFace(const SharedFace&) = delete;
    SharedFace& operator=(const SharedFace&) = delete;

    // The face of a file, opened once per process; null (with one log line) when
    // FreeType cannot read it.
    static std::shared_ptr<SharedFace> open(const std::string& file, int index);

    FT_Face face() const { return face_; }

private:
    SharedFace(std::shared_ptr<FreeTypeLibrary> library, FT_Face face) : library_(std::move(library)), face_(face) {}

    std::shared_ptr<FreeTypeLibrary> library_;  // outlives the face
    FT_Face face_;
};

// An installed face that fontconfig offers for a style.
struct FaceCandidate {
    std::string file;
    int index = 0;
    std::u16string family;
    int weight = 0;     // fontconfig weight (80 regular, 200 bold)
    bool upright = true;  // neither italic nor oblique
    FcCharSet* charset = nullptr;  // owned (one reference)
};

// The faces fontconfig offers for a family name, weight and slant, best first; only
// outline faces (colour bitmap faces such as colour emoji are left out, the text is
// drawn in one colour). The first candidate is the font's own face; the others stand
// in for the characters it lacks.
class FontStyle {
public:
    ~FontStyle();
    FontStyle(const FontStyle&) = delete;
    FontStyle& operator=(const FontStyle&) = delete;

    // The style of a family name (UTF-8), made once per process.
    static std::shared_ptr<FontStyle> find(const std::string& family, bool bold, bool italic);

    bool empty() const { return candidates_.empty(); }
    const FaceCandidate& candidate(std::size_t i) const { return candidates_[i]; }
    std::size_t size() const { return candidates_.size(); }
    // The first candidate after the own face that has the character, or -1; the
    // answer is kept per character.
    int fallback_for(char32_t c);

private:
    FontStyle() = default;

    std::shared_ptr<FontconfigSession> session_;  // outlives the charsets
    std::vector<FaceCandidate> candidates_;
    std::unordered_map<char32_t, int> fallback_;
};

}  // namespace threadly
