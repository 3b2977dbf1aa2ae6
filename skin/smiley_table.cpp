/*
 * Splits a names dictionary into one entry per smiley code and finds codes in message text: the
 * constructor flattens each picture's space-separated codes into `entries_` and builds
 * `first_chars_`, a sorted set of every code's first character. `find_smiley` uses that set to
 * reject most positions at once before scanning the entries in order. Pictures load lazily through
 * `loaded`, which caches a picture and mask pair per picture name in the mutable `pictures_` map,
 * so `picture` and `mask` stay const. `instance` builds the table once per process from the
 * program folder's names file.
 */
#include "skin/smiley_table.h"

#include "platform/log.h"
#include "platform/paths.h"

#include <algorithm>

namespace threadly {

SmileyTable::SmileyTable(const LanguageDictionary& names) {
    // Codes are split on single spaces; leading, trailing or doubled spaces give empty pieces,
    // which are skipped. Testing `start <= size` keeps the piece after the last space, so ":) :-)"
    // yields the two entries ":)" and ":-)", both naming the same picture.
    for (const auto& [picture, codes] : names) {
        std::size_t start = 0;
        while (start <= codes.size()) {
            std::size_t end = codes.find(u' ', start);
            if (end == std::u16string::npos) end = codes.size();
            if (end > start) entries_.push_back({codes.substr(start, end - start), picture});
            start = end + 1;
        }
    }
    // Every code is non-empty because only pieces with `end > start` are stored, so `front()` is
    // defined. Sorting and removing duplicates lets `is_first_char` use a binary search.
    for (const SmileyEntry& entry : entries_) first_chars_ += entry.code.front();
    std::sort(first_chars_.begin(), first_chars_.end());
    first_chars_.erase(std::unique(first_chars_.begin(), first_chars_.end()), first_chars_.end());
}

// Delegates all parsing, then replaces only the default picture folder.
SmileyTable::SmileyTable(const LanguageDictionary& names, std::u16string picture_dir) : SmileyTable(names) {
    picture_dir_ = std::move(picture_dir);
}

const SmileyTable::Loaded& SmileyTable::loaded(std::size_t index) const {
    // One shared pair of empty pictures answers an index outside the table and any rejected name,
    // so callers always get non-null pointers.
    static const Loaded kNone{std::make_shared<const Picture>(), std::make_shared<const Picture>()};
    if (index >= entries_.size()) return kNone;
    const std::u16string& name = entries_[index].picture_name;
    // The cache is keyed by picture name rather than index, so every code of one picture shares a
    // single load.
    const auto found = pictures_.find(name);
    if (found != pictures_.end()) return found->second;
    // The names come from a file: a name never leads out of the pictures' folder.
    const bool plain_name = !name.empty() && name.find_first_of(u"/\\%:") == std::u16string::npos && name != u"." &&
                            name != u"..";
    Loaded pictures = kNone;
    if (plain_name) {
        const std::u16string base = join_path(picture_dir_, name);
        pictures = Loaded{load_565(base), load_565(base + u"_mask")};
    } else {
        log() << u"Smiley picture name skipped {" << name << u"}\n";
    }
    // A rejected name is cached as well, holding the empty pair, so its log line appears only on
    // the first lookup. Map nodes never move, so the returned reference stays valid as other names
    // are added.
    return pictures_.emplace(name, std::move(pictures)).first->second;
}

std::shared_ptr<const Picture> SmileyTable::picture(std::size_t index) const { return loaded(index).picture; }

std::shared_ptr<const Picture> SmileyTable::mask(std::size_t index) const { return loaded(index).mask; }

SmileyTable& SmileyTable::instance() {
    // A function-local static is built exactly once, on the first call.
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
    // Cheap rejections come first: a position at or past the end, fewer than two characters left,
    // or a first character that starts no code.
    if (position >= text.size() || text.size() - position < 2 || !is_first_char(text[position])) return -1;
    const std::u16string_view rest = text.substr(position);
    // The entries are scanned in order and the first match wins. If ":(" comes before ":((", the
    // text ":((" returns the index of ":(".
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const std::u16string& code = entries_[k].code;
        if (code.size() <= rest.size() && rest.compare(0, code.size(), code) == 0) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace threadly
