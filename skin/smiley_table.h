// The smiley set: codes typed in messages and the pictures that replace them, read
// from "%app_path%/smiles/names.txt" ("picture=code code ...").
#pragma once

#include "skin/language_file.h"
#include "skin/picture.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace threadly {

struct SmileyEntry {
    std::u16string code;
    std::u16string picture_name;
};

class SmileyTable {
public:
    SmileyTable() = default;
    // Entries from a names file in language-file form: pictures in ascending name
    // order, each picture's codes in the order written.
    explicit SmileyTable(const LanguageDictionary& names);
    // Pictures then come from this folder (a program path) rather than
    // "%app_path%/smiles/bin".
    SmileyTable(const LanguageDictionary& names, std::u16string picture_dir);

    // The process's table, read from the program folder on first use.
    static SmileyTable& instance();

    const std::vector<SmileyEntry>& entries() const { return entries_; }
    // Index of the first entry whose code stands in the text at the position, or -1.
    // Never matches when fewer than two characters remain.
    int find_smiley(std::u16string_view text, std::size_t position) const;

    // The picture of an entry (a strip of square frames) and its mask, loaded on first
    // use and shared by every code of the same picture; empty pictures when a file is
    // missing or damaged (and for an index outside the table).
    std::shared_ptr<const Picture> picture(std::size_t index) const;
    std::shared_ptr<const Picture> mask(std::size_t index) const;

private:
    struct Loaded {
        std::shared_ptr<const Picture> picture;
        std::shared_ptr<const Picture> mask;
    };
    const Loaded& loaded(std::size_t index) const;

    bool is_first_char(char16_t c) const;

    std::vector<SmileyEntry> entries_;
    std::u16string first_chars_;  // sorted, unique
    std::u16string picture_dir_ = u"%app_path%/smiles/bin";
    mutable std::map<std::u16string, Loaded, std::less<>> pictures_;  // by picture name
};

}  // namespace threadly
