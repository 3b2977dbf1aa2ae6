/*
 * Decides which directory entries a typed search lets through and where it matched, and derives
 * the ruler letters and the entry for a hand-typed number in the contact picker. A ContactFilter
 * is built once from the typed text, lower-cased. passes combines the name and number matchers,
 * filter_directory applies it to each entry in order, and ruler_initials then reads the resulting
 * index list.
 */
#include "screens/contact_filter.h"

#include "platform/letter_case.h"

namespace threadly {

ContactFilter::ContactFilter(std::u16string_view typed) : text_(lower_case(typed)) {}

std::size_t ContactFilter::match_in_name(std::u16string_view lower_name) const {
    if (text_.empty()) return kNoMatch;
    // Each search after the first starts one past the last hit, so a later word start is still
    // found: "an" in "hanna ann" is rejected at 1 (after "h") and accepted at 6 (after the blank).
    for (std::size_t at = lower_name.find(text_); at != kNoMatch; at = lower_name.find(text_, at + 1))
        if (at == 0 || lower_name[at - 1] == u' ') return at;
    return kNoMatch;
}

std::size_t ContactFilter::match_in_number(std::u16string_view lower_number) const {
    if (text_.empty()) return kNoMatch;
    return lower_number.find(text_);
}

bool ContactFilter::passes(const DirectoryEntry& entry) const {
    if (text_.empty()) return true;
    // Most entries fail on both texts: look at the name only when it can hold the text.
    if (entry.name.size() >= text_.size() && match_in_name(lower_case(entry.name)) != kNoMatch) return true;
    return entry.number.size() >= text_.size() && match_in_number(lower_case(entry.number)) != kNoMatch;
}

std::vector<std::uint32_t> filter_directory(const ContactDirectory& directory, const ContactFilter& filter) {
    std::vector<std::uint32_t> out;
    // The reserve is only a capacity hint: more than 64 passing entries simply grow the vector.
    out.reserve(filter.empty() ? directory.size() : 64);
    for (std::size_t i = 0; i < directory.size(); ++i)
        if (filter.passes(directory[i])) out.push_back(static_cast<std::uint32_t>(i));
    return out;
}

const std::u16string& display_text(const DirectoryEntry& entry) {
    return entry.name.empty() ? entry.number : entry.name;
}

std::u16string initial_of(const DirectoryEntry& entry) {
    const std::u16string& text = display_text(entry);
    if (text.empty()) return {};
    // A high surrogate followed by a low one is kept together, so the initial is never half a
    // character.
    const bool pair = text.size() >= 2 && text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 &&
                      text[1] <= 0xDFFF;
    return upper_case(std::u16string_view(text).substr(0, pair ? 2 : 1));
}

std::vector<std::u16string> ruler_initials(const ContactDirectory& directory,
                                           const std::vector<std::uint32_t>& filtered) {
    std::vector<std::u16string> letters;
    for (std::uint32_t i : filtered) {
        if (i >= directory.size()) continue;
        std::u16string initial = initial_of(directory[i]);
        // Only neighbours are compared, so an initial that comes back after a different one is
        // listed again.
        if (initial.empty() || (!letters.empty() && letters.back() == initial)) continue;
        letters.push_back(std::move(initial));
    }
    return letters;
}

bool is_typed_number(std::u16string_view text) {
    bool digit = false;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') digit = true;
        else if (c != u' ' && c != u'+' && c != u'-') return false;
    }
    return digit;
}

DirectoryEntry entry_for_typed_number(std::u16string_view text) {
    const std::size_t first = text.find_first_not_of(u' ');
    const std::size_t last = text.find_last_not_of(u' ');
    // A text of only blanks has no non-blank position, so the number is empty. Otherwise last -
    // first + 1 spans the first to the last non-blank: "  12 3 " gives "12 3".
    const std::u16string_view number = first == kNoMatch ? std::u16string_view() : text.substr(first, last - first + 1);
    return entry_from_number(u"", std::u16string(number), u"", -1);
}

}  // namespace threadly
