// The smiley set: codes typed in messages and the pictures that replace them, read
// from "%app_path%/smiles/names.txt" ("picture=code code ...").
#pragma once

#include "skin/draw/picture.h"
#include "skin/file/language_file.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace threadly {

struct SmileyEntry {
    std::u16string code;
    std::u16string picture_name;
};

// A smiley's frame strip (frames as wide as the strip is high, side by side) and the
// mask it is drawn through.
struct SmileyPictures {
    std::shared_ptr<const Picture> picture;
    std::shared_ptr<const Picture> mask;

    // Both loaded, of one size.
    bool usable() const {
        return picture && mask && !picture->empty() && picture->width == mask->width &&
               picture->height == mask->height;
    }
    std::int32_t frame_count() const {
        return usable() ? std::max<std::int32_t>(1, picture->width / std::max<std::int32_t>(1, picture->height)) : 0;
    }
};

class SmileyTable {
public:
    SmileyTable() = default;
    // Entries from a names file in language-file form: pictures in ascending name
    // order, each picture's codes in the order written.
    explicit SmileyTable(const LanguageDictionary& names);

    // The process's table, read from the program folder on first use.
    static SmileyTable& instance();

    const std::vector<SmileyEntry>& entries() const { return entries_; }
    // Index of the first entry whose code stands in the text at the position, or -1.
    // Never matches when fewer than two characters remain.
    int find_smiley(std::u16string_view text, std::size_t position) const;

    // The pictures of an entry: "%app_path%/smiles/bin/" + its picture name and the
    // same with "_mask", loaded on first use and shared by the entries of one picture.
    // A missing or broken file gives pictures that are not usable (and one log line).
    const SmileyPictures& pictures(std::size_t index) const;
    // The same for a screen of the scale shift: the density variants ("name@2x" and
    // "name_mask@2x" at 1, "@4x" at 2), drawn pixel for pixel, when both are there and
    // exactly 2^scale times the pictures' size (each variant's `base` is then the
    // design-density picture); else the pictures above.
    const SmileyPictures& pictures(std::size_t index, std::uint32_t scale) const;

private:
    bool is_first_char(char16_t c) const;

    std::vector<SmileyEntry> entries_;
    std::u16string first_chars_;  // sorted, unique
    mutable std::map<std::u16string, SmileyPictures> pictures_;
    // By picture name and scale shift; pictures without variants are kept as such.
    mutable std::map<std::pair<std::u16string, std::uint32_t>, SmileyPictures> variants_;
};

}  // namespace threadly
