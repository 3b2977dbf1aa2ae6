// Cutting a message text into plain runs, links (web addresses and phone numbers) and
// smileys, and breaking text into lines.
#pragma once

#include "skin/text/smiley_table.h"

#include <string_view>
#include <vector>

namespace threadly {

enum class SegmentKind { Plain = 0, Link = 1, Smiley = 2 };

struct Segment {
    std::size_t start = 0;
    std::size_t length = 0;
    SegmentKind kind = SegmentKind::Plain;
    int smiley = -1;  // index into the smiley table for smileys

    friend bool operator==(const Segment&, const Segment&) = default;
};

// Segments covering the whole text in order, without gaps or overlaps.
std::vector<Segment> segment(std::u16string_view text, const SmileyTable& smileys);

// Whether the word text[start, start + length) reads as a web address.
bool is_link(std::u16string_view text, std::size_t start, std::size_t length);

struct TextLine {
    std::size_t start = 0;
    std::size_t length = 0;

    friend bool operator==(const TextLine&, const TextLine&) = default;
};

// Lines of at most max_width, from prefix widths (prefix_widths[i] is the width of
// text[0..i]). Breaks at blanks and control characters (dropping the blank) and at
// zero-width spaces; a word longer than a line is cut where it overflows. The first
// line starts after first_line_indent.
std::vector<TextLine> word_wrap(std::u16string_view text, int max_width, const std::vector<int>& prefix_widths,
                                int first_line_indent);

}  // namespace threadly
