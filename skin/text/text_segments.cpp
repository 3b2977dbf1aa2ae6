#include "skin/text/text_segments.h"

#include <array>

namespace threadly {
namespace {

constexpr std::u16string_view kSeparators = u" ,;()<>[]{}\"'\\\n\t";
constexpr std::u16string_view kSeparatorsAndPunctuation = u" ,;()<>[]{}\"'\\\n\t.?!:-+";

constexpr std::array<std::u16string_view, 43> kLinkSuffixes = {
    u".com", u".net", u".org", u".edu", u".gov", u".biz", u".cn", u".de", u".fr", u".gb", u".it",
    u".jp",  u".ru",  u".uk",  u".us",  u".ae",  u".at",  u".au", u".be", u".br", u".ca", u".cc",
    u".ch",  u".cz",  u".es",  u".eu",  u".fl",  u".gr",  u".hk", u".il", u".in", u".kr", u"nl",
    u".no",  u"pl",   u".pt",  u".sa",  u".se",  u".tr",  u".tw", u".ua", u".info", u".mobi",
};

bool in_set(std::u16string_view set, char16_t c) { return set.find(c) != std::u16string_view::npos; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_bracket(char16_t c) { return c == u'(' || c == u')'; }

// Characters that can continue a phone number started at number_start.
bool is_number_char(std::u16string_view text, std::size_t i, char16_t c, std::size_t number_start) {
    if (is_digit(c)) return true;
    const bool has_next = i + 1 < text.size();
    if (c == u'(' && i < text.size()) return true;
    if (c == u')' && i > number_start) return true;
    if (!has_next) return false;
    const char16_t next = text[i + 1];
    if (c == u'+' && is_digit(next)) return true;
    if ((c == u' ' || c == u'-') && i > number_start && (is_digit(next) || is_bracket(next))) return true;
    return false;
}

bool is_phone_number(std::u16string_view candidate) {
    if (candidate.size() == 4 && candidate.substr(0, 2) == u"20") return false;  // a year
    int digits = 0;
    for (char16_t c : candidate) digits += is_digit(c) ? 1 : 0;
    return digits >= 3;
}

bool is_break(char16_t c) { return c <= 32 || c == u'\u200B'; }

}  // namespace

bool is_link(std::u16string_view text, std::size_t start, std::size_t length) {
    if (length < 3 || start + length > text.size()) return false;
    const std::u16string_view word = text.substr(start, length);
    if (word.size() >= 7 && word.substr(0, 7) == u"http://") return true;
    if (word.size() >= 4 && word.substr(0, 4) == u"www.") return true;
    for (std::u16string_view suffix : kLinkSuffixes)
        if (suffix.size() <= word.size() && word.substr(word.size() - suffix.size()) == suffix) return true;
    return false;
}

std::vector<Segment> segment(std::u16string_view text, const SmileyTable& smileys) {
    std::vector<Segment> found;
    std::size_t word_start = 0, number_start = 0, smiley_end = 0;
    bool in_word = false;  // the number detector's state: inside a word, or at a boundary
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char16_t c = i < text.size() ? text[i] : u'\n';

        // Web addresses: words between separators.
        if (i >= word_start) {
            const bool separator = c < 32 || c > 122 || in_set(kSeparators, c);
            if (separator) {
                if (is_link(text, word_start, i - word_start))
                    found.push_back({word_start, i - word_start, SegmentKind::Link, -1});
                word_start = i + 1;
            } else if (in_set(kSeparatorsAndPunctuation, c) && word_start == i) {
                word_start = i + 1;  // leading punctuation is not part of the word
            }
        }

        // Phone numbers: runs of number characters between punctuation.
        if (i >= number_start) {
            const bool number_char = is_number_char(text, i, c, number_start);
            if (in_word) {
                if (in_set(kSeparatorsAndPunctuation, c)) {
                    in_word = false;
                    number_start = number_char ? i : i + 1;
                } else {
                    number_start = i + 1;
                }
            } else if (!number_char) {
                if (in_set(kSeparatorsAndPunctuation, c) && is_phone_number(text.substr(number_start, i - number_start)))
                    found.push_back({number_start, i - number_start, SegmentKind::Link, -1});
                in_word = true;
                number_start = i + 1;
            }
        }

        // Smileys.
        if (i >= smiley_end) {
            const int index = smileys.find_smiley(text, i);
            if (index >= 0) {
                const std::size_t length = smileys.entries()[static_cast<std::size_t>(index)].code.size();
                found.push_back({i, length, SegmentKind::Smiley, index});
                smiley_end = number_start = word_start = i + length;
            }
        }
    }

    // Fill the gaps with plain runs. A find that overlaps an earlier one (a number
    // inside a web address) is dropped, so the segments never overlap.
    std::vector<Segment> segments;
    std::size_t position = 0;
    for (const Segment& s : found) {
        if (s.start < position) continue;
        if (s.start > position) segments.push_back({position, s.start - position, SegmentKind::Plain, -1});
        segments.push_back(s);
        position = s.start + s.length;
    }
    if (position < text.size() || segments.empty())
        segments.push_back({position, text.size() - position, SegmentKind::Plain, -1});
    return segments;
}

std::vector<TextLine> word_wrap(std::u16string_view text, int max_width, const std::vector<int>& prefix_widths,
                                int first_line_indent) {
    std::vector<TextLine> lines;
    const std::size_t n = std::min(text.size(), prefix_widths.size());
    auto width_before = [&](std::size_t i) { return i == 0 ? 0 : prefix_widths[i - 1]; };
    std::size_t line_start = 0;
    bool first_line = true;
    auto end_line = [&](std::size_t end, std::size_t next) {
        lines.push_back({line_start, end - line_start});
        line_start = next;
        first_line = false;
    };

    std::size_t i = 0;
    while (i < n) {
        const char16_t c = text[i];
        if (c == u'\n') {
            end_line(i, i + 1);
            ++i;
            continue;
        }
        const int indent = first_line ? first_line_indent : 0;
        const int width = prefix_widths[i] - width_before(line_start) + indent;
        const bool line_empty = i == line_start && indent == 0;
        if (width <= max_width || line_empty) {
            ++i;
            continue;
        }
        if (is_break(c)) {
            end_line(i, i + 1);  // the overflowing blank is dropped
            ++i;
            continue;
        }
        // The opportunity before the word that overflows.
        std::size_t opportunity = i;
        while (opportunity > line_start && !is_break(text[opportunity - 1])) --opportunity;
        // On an indented first line the line's start is an opportunity too: a word
        // that fits a line of its own moves down, leaving the indented line empty.
        if (opportunity > line_start || indent > 0) {
            const std::size_t word_start = opportunity;
            std::size_t word_end = i;
            while (word_end < n && !is_break(text[word_end])) ++word_end;
            const int word_width = prefix_widths[word_end - 1] - width_before(word_start);
            if (word_width <= max_width) {
                if (opportunity > line_start)
                    end_line(word_start - 1, word_start);  // the blank before the word is dropped
                else
                    end_line(line_start, line_start);
                continue;  // the same character is measured again on the new line
            }
        }
        end_line(i, i);  // a word longer than the line is cut here
    }
    lines.push_back({line_start, n - line_start});
    return lines;
}

}  // namespace threadly
