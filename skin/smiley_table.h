// The smiley set: codes typed in messages and the pictures that replace them, read
// from "%app_path%/smiles/names.txt" ("picture=code code ...").
#pragma once

#include "skin/language_file.h"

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

    // The process's table, read from the program folder on first use.
    static SmileyTable& instance();

    const std::vector<SmileyEntry>& entries() const { return entries_; }
    // Index of the first entry whose code stands in the text at the position, or -1.
    // Never matches when fewer than two characters remain.
    int find_smiley(std::u16string_view text, std::size_t position) const;

private:
    bool is_first_char(char16_t c) const;

    std::vector<SmileyEntry> entries_;
    std::u16string first_chars_;  // sorted, unique
};

}  // namespace threadly
