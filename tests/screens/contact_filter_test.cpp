// The picker's search rules on their own: word starts in names, anywhere in numbers,
// texts compared literally, the ruler's initials and the typed-number test.
#include "platform/letter_case.h"
#include "screens/contact_filter.h"
#include "screens/template_store.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace threadly {
namespace {

// Appends the entries in the given order without sorting, so the expected lists below follow the
// order in which the pairs are written.
ContactDirectory directory_of(const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
    ContactDirectory d;
    for (const auto& [name, number] : entries) d.append(entry_from_number(name, number, u"", -1));
    return d;
}

// Collects the display texts of the entries that pass, in the order filter_directory returns their
// indices. A nameless entry shows as its number, so "0155 987" appears by its number.
std::vector<std::u16string> passing(const ContactDirectory& d, const std::u16string& typed) {
    std::vector<std::u16string> out;
    for (std::uint32_t i : filter_directory(d, ContactFilter(typed))) out.push_back(display_text(d[i]));
    return out;
}

// Names match only where a word begins, and numbers match anywhere. Case is folded in every
// script, and the typed text is compared character by character, with no pattern syntax.
TEST(ContactFilterTest, NamesPassAtWordStartsAndNumbersAnywhere) {
    const ContactDirectory d = directory_of({{u"Anna Berg", u"+49 170 1234567"},
                                             {u"Diana", u"+49 171 7654321"},
                                             {u"Jo Anders", u"0301234"},
                                             {u"Bob", u"+1 555 0100"},
                                             {u"", u"0155 987"},
                                             {u"Анна Петрова", u"+7 916 0000000"},
                                             {u"שרה כהן", u"+972 50 1111111"},
                                             {u"a.*b (x)", u"12"}});
    // Each case pairs a typed text with the display texts expected to pass, in directory order.
    const struct {
        std::u16string typed;
        std::vector<std::u16string> expected;
    } cases[] = {
        {u"an", {u"Anna Berg", u"Jo Anders"}},  // not Diana: "an" is inside her name
        {u"AN", {u"Anna Berg", u"Jo Anders"}},
        {u"55", {u"Bob", u"0155 987"}},
        {u"berg", {u"Anna Berg"}},
        {u"ан", {u"Анна Петрова"}},  // other scripts fold case too
        {u"пет", {u"Анна Петрова"}},
        {u"כה", {u"שרה כהן"}},  // right-to-left names start words the same way
        {u".*", {}},            // no pattern language: a literal dot and star
        {u"a.*b", {u"a.*b (x)"}},
        {u"(x", {u"a.*b (x)"}},
        {u"+49", {u"Anna Berg", u"Diana"}},
        {u"nobody", {}},
        {u"", {u"Anna Berg", u"Diana", u"Jo Anders", u"Bob", u"0155 987", u"Анна Петрова", u"שרה כהן",
               u"a.*b (x)"}},
    };
    // The typed text is streamed on failure so the failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(passing(d, c.typed), c.expected) << to_utf8(c.typed);
    // A thousand letters are longer than any name and a thousand digits longer than any number, so
    // nothing passes and nothing overruns.
    EXPECT_TRUE(passing(d, std::u16string(1000, u'a')).empty());
    EXPECT_TRUE(passing(d, std::u16string(1000, u'5')).empty());
}

// match_in_name returns the position of the first occurrence that starts a word. In "diana
// anders", "an" also occurs at 2 inside "diana", but only the one at 6 counts. In a number the
// first occurrence wins wherever it stands: "55" in "0155 55" gives 2. A default filter matches no
// name here, even though filter_directory passes every entry for an empty text.
TEST(ContactFilterTest, EveryOccurrenceIsTriedForAWordStart) {
    const ContactFilter f(u"an");
    EXPECT_EQ(f.match_in_name(u"diana anders"), 6u);
    EXPECT_EQ(f.match_in_name(u"an"), 0u);
    EXPECT_EQ(f.match_in_name(u"diana"), kNoMatch);
    EXPECT_EQ(f.match_in_number(u"0155"), kNoMatch);
    EXPECT_EQ(ContactFilter(u"55").match_in_number(u"0155 55"), 2u);
    EXPECT_EQ(ContactFilter().match_in_name(u"anna"), kNoMatch);
}

// Lower- and upper-casing keep the text's length even for ß, İ, a surrogate pair, a lone surrogate
// and a title-case letter. Match positions found in the folded text can therefore be used on the
// original text.
TEST(ContactFilterTest, CaseFoldingKeepsEveryPosition) {
    const std::u16string mixed = u"ÄÖÜ Straße İ \U0001F600 \xD800 Ǆ";
    EXPECT_EQ(lower_case(mixed).size(), mixed.size());
    EXPECT_EQ(upper_case(mixed).size(), mixed.size());
    EXPECT_EQ(lower_case(u"ÄBC Анна"), u"äbc анна");
    EXPECT_EQ(upper_case(u"äbc анна"), u"ÄBC АННА");
}

// One initial is listed for each run of equal initials in list order, not once per letter overall.
TEST(ContactFilterTest, RulerInitialsComeOncePerRun) {
    ContactDirectory d =
        directory_of({{u"Anton", u"1"}, {u"Berta", u"2"}, {u"Bernd", u"3"}, {u"Dora", u"4"}, {u"Dora", u"5"}});
    // Entries are in insertion order here: Anton, Berta, Bernd, Dora, Dora.
    const auto all = filter_directory(d, ContactFilter());
    EXPECT_EQ(ruler_initials(d, all), (std::vector<std::u16string>{u"A", u"B", u"D"}));
    // One of Dora's numbers selected and sorted first: D comes again for the other.
    d.set_selected(3, true);
    // Index 3 is the first Dora. Sorting with selected entries first moves her to the front, so
    // the initials become D, A, B, D, with D repeated for the second Dora at the end.
    d.sort(true, u"");
    EXPECT_EQ(ruler_initials(d, filter_directory(d, ContactFilter())),
              (std::vector<std::u16string>{u"D", u"A", u"B", u"D"}));
    // A nameless entry counts by its number; nothing at all adds nothing.
    const ContactDirectory numbers = directory_of({{u"", u"+49 1"}, {u"", u"0171"}, {u"ärger", u"5"}});
    EXPECT_EQ(ruler_initials(numbers, filter_directory(numbers, ContactFilter())),
              (std::vector<std::u16string>{u"+", u"0", u"Ä"}));
    // An empty directory with no indices gives no initials.
    EXPECT_TRUE(ruler_initials(ContactDirectory(), {}).empty());
}

// A typed number may hold digits, "+", blanks and hyphens, and needs at least one digit. Letters,
// parentheses or a slash reject it, and so do signs and blanks alone.
TEST(ContactFilterTest, TypedNumbers) {
    const struct {
        std::u16string text;
        bool number;
    } cases[] = {
        {u"+49 170-555 12", true}, {u"0301234", true}, {u"+49 170-555 12a", false}, {u"", false},
        {u"+ - ", false},          {u"5", true},       {u"(030) 1234", false},       {u"030/1234", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_typed_number(c.text), c.number) << to_utf8(c.text);
    // The entry for a typed number has the surrounding blanks trimmed and the inner blanks and
    // hyphens kept. It has no name, a contact id of -1 and a non-empty key.
    const DirectoryEntry e = entry_for_typed_number(u"  +49 170-555 12 ");
    EXPECT_EQ(e.number, u"+49 170-555 12");
    EXPECT_TRUE(e.name.empty());
    EXPECT_EQ(e.contact_oid, -1);
    EXPECT_FALSE(e.key.empty());
}

// split_templates cuts at each "/" but drops one trailing slash: "a/" gives one part, and "///"
// gives three empty parts, not four. An empty text gives no parts.
TEST(TemplateStoreTest, SplittingAndJoining) {
    const struct {
        std::u16string text;
        std::vector<std::u16string> parts;
    } cases[] = {
        {u"a/b/c", {u"a", u"b", u"c"}},
        {u"a//b", {u"a", u"", u"b"}},
        {u"a/", {u"a"}},
        {u"/", {u""}},
        {u"///", {u"", u"", u""}},
        {u"", {}},
        {u"one", {u"one"}},
        {u"/a", {u"", u"a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_templates(c.text), c.parts) << to_utf8(c.text);
    // join_templates joins only the first count parts. A count larger than the list takes them
    // all, and a count of zero gives an empty text.
    EXPECT_EQ(join_templates({u"a", u"b", u"c"}, 2), u"a/b");
    EXPECT_EQ(join_templates({u"a"}, 5), u"a");
    EXPECT_EQ(join_templates({u"a"}, 0), u"");
}

}  // namespace
}  // namespace threadly
