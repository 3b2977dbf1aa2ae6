/*
 * Builds the smiley table from a names dictionary, splitting each picture's codes into entries and
 * collecting their sorted, unique first characters for a quick rejection test. find_smiley returns
 * the first entry in table order whose code stands at a position, not the longest one. Pictures
 * are loaded lazily and cached by picture name in mutable maps, so const lookups fill the caches;
 * failed loads are cached as well. Density variants are cached per name and scale shift and fall
 * back to the base pictures.
 */
#include "skin/text/smiley_table.h"

#include "platform/paths.h"

#include <algorithm>
#include <filesystem>

namespace threadly {

SmileyTable::SmileyTable(const LanguageDictionary& names) {
    for (const auto& [picture, codes] : names) {
        std::size_t start = 0;
        // Codes are split on single spaces; runs of spaces make empty pieces that are skipped. For
        // example ":) :-)" gives the codes ":)" and ":-)".
        while (start <= codes.size()) {
            std::size_t end = codes.find(u' ', start);
            if (end == std::u16string::npos) end = codes.size();
            if (end > start) entries_.push_back({codes.substr(start, end - start), picture});
            start = end + 1;
        }
    }
    // Every code has at least one character because empty pieces were never added, so front() is
    // always valid here.
    for (const SmileyEntry& entry : entries_) first_chars_ += entry.code.front();
    std::sort(first_chars_.begin(), first_chars_.end());
    first_chars_.erase(std::unique(first_chars_.begin(), first_chars_.end()), first_chars_.end());
}

SmileyTable& SmileyTable::instance() {
    // The table is built once on first use, from the names file read by the lambda.
    static SmileyTable table = [] {
        LanguageDictionary names;
        read_language_file(u"%app_path%/smiles/names.txt", names);
        return SmileyTable(names);
    }();
    return table;
}

bool SmileyTable::is_first_char(char16_t c) const {
    return std::binary_search(first_chars_.begin(), first_chars_.end(), c);
}

int SmileyTable::find_smiley(std::u16string_view text, std::size_t position) const {
    // The first-character check rejects most positions without scanning all entries.
    if (position >= text.size() || text.size() - position < 2 || !is_first_char(text[position])) return -1;
    const std::u16string_view rest = text.substr(position);
    // The first match in entry order wins, so when one code is a prefix of another, the earlier
    // entry decides which one is found.
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const std::u16string& code = entries_[k].code;
        if (code.size() <= rest.size() && rest.compare(0, code.size(), code) == 0) return static_cast<int>(k);
    }
    return -1;
}


const SmileyPictures& SmileyTable::pictures(std::size_t index) const {
    static const SmileyPictures kNone;
    // An index out of range gets one shared, empty set of pictures, which is not usable.
    if (index >= entries_.size()) return kNone;
    const std::u16string& name = entries_[index].picture_name;
    auto found = pictures_.find(name);
    if (found == pictures_.end()) {
        SmileyPictures loaded;
        // Names come from a file: one that would leave the folder is not loaded.
        if (name.find_first_of(u"/\\%") == std::u16string::npos && name != u"." && name != u"..") {
            const std::u16string base = u"%app_path%/smiles/bin/" + name;
            loaded.picture = load_565(base);
            loaded.mask = load_565(base + u"_mask");
        }
        // The result is cached even when loading failed, so a missing picture is tried only once.
        found = pictures_.emplace(name, std::move(loaded)).first;
    }
    return found->second;
}

const SmileyPictures& SmileyTable::pictures(std::size_t index, std::uint32_t scale) const {
    const SmileyPictures& base = pictures(index);
    // Scale 0 or unusable base pictures return the base pictures, with no variant lookup.
    if (scale == 0 || !base.usable()) return base;
    const std::u16string& name = entries_[index].picture_name;
    auto found = variants_.find({name, scale});
    if (found == variants_.end()) {
        SmileyPictures variant;
        const std::u16string dir = u"%app_path%/smiles/bin/";
        auto load_variant = [&](const std::shared_ptr<const Picture>& of, const std::u16string& file) {
            const std::u16string path = dir + density_variant_name(file, scale);
            // Variants are optional: one that is not there is no fault, and says nothing.
            if (!std::filesystem::is_regular_file(host_path(path + u".bmp"))) return std::shared_ptr<Picture>{};
            std::shared_ptr<Picture> picture = load_565(path);
            // A variant must be exactly 2^scale times the base in each direction: at scale 1, a
            // 20x20 base needs a 40x40 variant, otherwise it is discarded.
            if (picture->width != of->width << scale || picture->height != of->height << scale) return std::shared_ptr<Picture>{};
            picture->base = of;
            return picture;
        };
        variant.picture = load_variant(base.picture, name);
        variant.mask = load_variant(base.mask, name + u"_mask");
        // Unless both variants load and match each other, the base pictures are copied and cached
        // under this scale, so later calls skip the file checks.
        if (!variant.usable() || !variant.picture || !variant.mask) variant = base;
        found = variants_.emplace(std::make_pair(name, scale), std::move(variant)).first;
    }
    return found->second;
}

}  // namespace threadly
