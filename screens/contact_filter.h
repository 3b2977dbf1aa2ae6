// The contact picker's search over the directory: what a typed text lets through,
// where it matched (to colour that part), the initials for the alphabet ruler, and
// whether the text is a phone number to write to.
#pragma once

#include "chat/contact_directory.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace threadly {

inline constexpr std::size_t kNoMatch = std::u16string::npos;

// The typed text, in lower case. A name passes when the text begins one of its words
// (at its start or after a blank); a number when it holds the text anywhere. Texts are
// compared as they are: "*", "." or "(" are characters like any other.
class ContactFilter {
public:
    ContactFilter() = default;
    explicit ContactFilter(std::u16string_view typed);

    bool empty() const { return text_.empty(); }
    const std::u16string& text() const { return text_; }
    std::size_t length() const { return text_.size(); }

    // Where the text begins a word of the lower-cased name: the first occurrence, left
    // to right, at position 0 or after a blank; kNoMatch when none (or when empty).
    std::size_t match_in_name(std::u16string_view lower_name) const;
    // The first occurrence in the lower-cased number; kNoMatch when none (or empty).
    std::size_t match_in_number(std::u16string_view lower_number) const;
    bool passes(const DirectoryEntry& entry) const;

private:
    std::u16string text_;
};

// Positions of the entries that pass, in directory order (all of them for an empty
// filter).
std::vector<std::uint32_t> filter_directory(const ContactDirectory& directory, const ContactFilter& filter);

// What an entry is listed and sorted under: its name, or its number when it has none.
const std::u16string& display_text(const DirectoryEntry& entry);
// The first character of the display text in upper case (a surrogate pair whole);
// empty for an empty display text.
std::u16string initial_of(const DirectoryEntry& entry);
// One letter per run of equal initials, in list order: A, B, D for Anton, Berta,
// Bernd, Dora, and D, A, B, D when a selected Dora is sorted first.
std::vector<std::u16string> ruler_initials(const ContactDirectory& directory,
                                           const std::vector<std::uint32_t>& filtered);

// A phone number typed by hand: digits, blanks, "+" and "-" only, with a digit
// among them (a text of only blanks and signs names nobody).
bool is_typed_number(std::u16string_view text);
// The entry for a typed number: blanks around it dropped, no name, no label.
DirectoryEntry entry_for_typed_number(std::u16string_view text);

}  // namespace threadly
