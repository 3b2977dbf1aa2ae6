/*
 * Tests the text helpers: is_link judging single words, segment splitting a string into plain,
 * link and smiley stretches with a SmileyTable, and word_wrap choosing line breaks. describe turns
 * a segment list into "kind:text" pieces joined by "|" so the tests can compare whole splits as
 * strings. wrap calls word_wrap with widths 1, 2, 3 and so on, so each character counts as one
 * unit, as the expected lines bear out. One test also checks that segments tile the text from
 * start to end with no gaps or overlaps.
 */
#include "platform/text.h"
#include "skin/text/text_segments.h"

#include <gtest/gtest.h>

namespace threadly {
namespace {

// Two codes sit under "smile", and ":-" is listed before ":-P" so the prefix cases below can check
// which one wins.
SmileyTable test_smileys() {
    return SmileyTable(LanguageDictionary{{u"smile", u":) :-)"}, {u"sad", u":("}, {u"grin", u":D"},
                                          {u"a_short", u":-"}, {u"b_long", u":-P"}});
}

// "kind:text" for each segment, joined by "|".
std::string describe(std::u16string_view text, const std::vector<Segment>& segments) {
    std::string out;
    for (const Segment& s : segments) {
        if (!out.empty()) out += "|";
        // Any kind other than Plain or Link is shown as a smiley.
        out += s.kind == SegmentKind::Plain ? "P:" : s.kind == SegmentKind::Link ? "L:" : "S:";
        out += to_utf8(text.substr(s.start, s.length));
    }
    return out;
}

TEST(IsLinkTest, Words) {
    struct Case {
        std::u16string word;
        bool link;
    };
    // Upper- or mixed-case endings are not links, and neither is a bare "www" or "a.b".
    const Case cases[] = {
        {u"http://a", true},   {u"http://", true},    {u"www.a", true},       {u"a.com", true},
        {u"a.b", false},       {u"ab", false},        {u"EXAMPLE.COM", false}, {u"example.Com", false},
        {u"bnl", true},        {u"apl", true},        {u"nl", false},          {u"site.info", true},
        {u"x.mobi", true},     {u"hello", false},     {u"mail.ru", true},      {u"www", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_link(c.word, 0, c.word.size()), c.link) << to_utf8(c.word);
}

TEST(SegmentTest, LinksNumbersAndSmileys) {
    const SmileyTable smileys = test_smileys();
    struct Case {
        std::u16string text;
        std::string segments;
    };
    // The empty text still gives one empty plain segment; "2024" stays plain while "112" and a
    // phone number with brackets and dashes become links.
    const Case cases[] = {
        {u"", "P:"},
        {u"hello", "P:hello"},
        {u"see www.example.org now", "P:see |L:www.example.org|P: now"},
        {u"(http://x.y)", "P:(|L:http://x.y|P:)"},
        {u"in 2024 we", "P:in 2024 we"},
        {u"call 112 now", "P:call |L:112|P: now"},
        {u"call +7 (495) 123-45-67 now", "P:call |L:+7 (495) 123-45-67|P: now"},
        {u"hi :) there", "P:hi |S::)|P: there"},
        {u"hi:)", "P:hi|S::)"},
        {u"end :", "P:end :"},
        {u"x:", "P:x:"},
        // The shorter of two codes sharing a prefix wins when listed first.
        {u"a :-P b", "P:a |S::-|P:P b"},
        {u"a :-) b", "P:a |S::-|P:) b"},
        // A non-ASCII letter cuts the word before the link test.
        {u"бbnl", "P:б|L:bnl"},
        // A number found inside a web address wins; the rest of the address is plain.
        {u"1234567.com x", "L:1234567|P:.com x"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(c.text, segment(c.text, smileys)), c.segments) << to_utf8(c.text);
}

TEST(SegmentTest, SegmentsCoverTheTextWithoutOverlap) {
    const SmileyTable smileys = test_smileys();
    const std::u16string texts[] = {u"1234567.com x", u"+1 (2) 3 :) www.a.de,:D 2020 12345",
                                    u"::)):-P+++((1)) 999 .com..nl http://"};
    for (const std::u16string& text : texts) {
        // Each segment must start where the previous one ended, and the last one must end at the
        // text's size.
        std::size_t position = 0;
        for (const Segment& s : segment(text, smileys)) {
            EXPECT_EQ(s.start, position) << to_utf8(text);
            position = s.start + s.length;
        }
        EXPECT_EQ(position, text.size());
    }
}

// Entry i is i + 1, so a stretch of n characters spans n units.
std::vector<int> unit_widths(std::size_t n) {
    std::vector<int> widths(n);
    for (std::size_t i = 0; i < n; ++i) widths[i] = static_cast<int>(i + 1);
    return widths;
}

// Gives back the text of each wrapped line.
std::vector<std::string> wrap(std::u16string_view text, int width, int indent = 0) {
    std::vector<std::string> out;
    for (const TextLine& line : word_wrap(text, width, unit_widths(text.size()), indent))
        out.push_back(to_utf8(text.substr(line.start, line.length)));
    return out;
}

TEST(WordWrapTest, Lines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(wrap(u"abcdefghijabcdefghijabcdefghij", 10), (Lines{"abcdefghij", "abcdefghij", "abcdefghij"}));
    EXPECT_EQ(wrap(u"one two three four", 9), (Lines{"one two", "three", "four"}));
    EXPECT_EQ(wrap(u"one\ntwo", 20), (Lines{"one", "two"}));
    EXPECT_EQ(wrap(u"short", 20), (Lines{"short"}));
    // An empty text still yields one empty line.
    EXPECT_EQ(wrap(u"", 20), (Lines{""}));
    // At width 1 every letter takes its own line, and the space between words is dropped.
    EXPECT_EQ(wrap(u"ab cd", 1), (Lines{"a", "b", "c", "d"}));
    // The first line starts after the indent; a word that does not fit moves down.
    EXPECT_EQ(wrap(u"abc defg", 6, 4), (Lines{"", "abc", "defg"}));
    // With indent 2, "ab" ends at 4 and fits, while " cdef" would reach 9.
    EXPECT_EQ(wrap(u"ab cdef", 6, 2), (Lines{"ab", "cdef"}));
    // A zero-width space is a break point and shows up on neither line; "cdefgh" exactly fills 6.
    EXPECT_EQ(wrap(u"ab\u200Bcdefgh", 6), (Lines{"ab", "cdefgh"}));
}

}  // namespace
}  // namespace threadly
