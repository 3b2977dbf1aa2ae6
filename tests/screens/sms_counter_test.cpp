// The editor's counter: parts and room left for 7-bit and Unicode texts, escaped
// characters of the extension table and surrogate pairs never split between parts.
#include "screens/sms_counter.h"

#include <gtest/gtest.h>

#include <string>

namespace threadly {
namespace {

// Concatenates n copies of piece; with kEmoji each copy adds two UTF-16 units, so times(35,
// kEmoji) is 70 units, exactly one Unicode part.
std::u16string times(std::size_t n, std::u16string_view piece) {
    std::u16string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// One row of the table: the text, then the parts, capacity, room left and Unicode flag that
// count_sms must report for it; what labels any failing check.
struct CounterCase {
    const char* what;
    std::u16string text;
    std::int32_t parts;
    std::int32_t capacity;
    std::int32_t left;
    bool unicode;
};

class CounterCases : public ::testing::TestWithParam<CounterCase> {};

// Checks all four results for every row, so a row fails if any one of them differs.
TEST_P(CounterCases, PartsCapacityAndRoomLeft) {
    const CounterCase& c = GetParam();
    const SmsCount count = count_sms(c.text);
    EXPECT_EQ(count.parts, c.parts) << c.what;
    EXPECT_EQ(count.capacity, c.capacity) << c.what;
    EXPECT_EQ(count.left(), c.left) << c.what;
    EXPECT_EQ(count.unicode, c.unicode) << c.what;
}

// One character outside the Basic Multilingual Plane, held as a surrogate pair of two units.
const std::u16string kEmoji = u"\U0001F600";

// The numbers follow 160 units in one 7-bit part and 153 per part beyond that, 70 in one Unicode
// part and 67 per part beyond. Room left is capacity minus units used. In the overflowing
// straddle, 152 + 2 + 152 = 306 units would fit two parts, but the euro moves whole into the
// second part, that part then holds the euro and 151 letters, and the last letter needs a third,
// so 459 − 306 leaves 153. Likewise 66 Cyrillic letters leave one unit in the first part, the
// emoji moves on, and 134 − 78 leaves 56.
INSTANTIATE_TEST_SUITE_P(
    Texts, CounterCases,
    ::testing::Values(
        CounterCase{"empty", u"", 1, 160, 160, false},
        CounterCase{"160 plain", times(160, u"a"), 1, 160, 0, false},
        CounterCase{"161 plain", times(161, u"a"), 2, 306, 145, false},
        CounterCase{"70 with a Cyrillic letter", u"Ж" + times(69, u"a"), 1, 70, 0, true},
        CounterCase{"71 with a Cyrillic letter", u"Ж" + times(70, u"a"), 2, 134, 63, true},
        CounterCase{"the default alphabet's letters", u"£¥èéùìòÇØøÅåΔΦΓΛΩΠΨΣΘΞÆæßÉ¡ÄÖÑÜ§¿äöñüà@$_", 1, 160, 119,
                    false},
        CounterCase{"158 plain and a euro fill one part", times(158, u"a") + u"€", 1, 160, 0, false},
        CounterCase{"159 plain and a euro need two", times(159, u"a") + u"€", 2, 306, 145, false},
        CounterCase{"a bracket counts two", times(159, u"a") + u"[", 2, 306, 145, false},
        CounterCase{"every extension character counts two", u"\f^{}\\[~]|€", 1, 160, 140, false},
        CounterCase{"an escape never straddles a part", times(152, u"a") + u"€" + times(10, u"a"), 2, 306, 142,
                    false},
        CounterCase{"a straddle that overflows the last part", times(152, u"a") + u"€" + times(152, u"a"), 3, 459,
                    153, false},
        CounterCase{"a grave accent is not GSM", u"`", 1, 70, 69, true},
        CounterCase{"an emoji is two units", kEmoji, 1, 70, 68, true},
        CounterCase{"only smileys", times(35, kEmoji), 1, 70, 0, true},
        CounterCase{"a surrogate pair never straddles a part", times(66, u"Ж") + kEmoji + times(10, u"Ж"), 2, 134,
                    56, true},
        CounterCase{"a lone surrogate is one unit", std::u16string(1, char16_t(0xD83D)), 1, 70, 69, true},
        CounterCase{"10,000 characters", times(10000, u"a"), 66, 10098, 98, false},
        CounterCase{"right-to-left and combining text", u"שלום e\u0301", 1, 70, 63, true}));

// counter_text writes the parts, the word it is given and the room left in brackets; the word is
// used as passed, as the Cyrillic one in the last line shows.
TEST(CounterText, PartsWordAndRoomLeft) {
    EXPECT_EQ(counter_text(count_sms(times(158, u"a") + u"€"), u"SMS"), u"1 SMS (0)");
    EXPECT_EQ(counter_text(count_sms(times(159, u"a") + u"€"), u"SMS"), u"2 SMS (145)");
    EXPECT_EQ(counter_text(count_sms(times(152, u"a") + u"€" + times(10, u"a")), u"SMS"), u"2 SMS (142)");
    EXPECT_EQ(counter_text(count_sms(times(66, u"Ж") + kEmoji + times(10, u"Ж")), u"SMS"), u"2 SMS (56)");
    EXPECT_EQ(counter_text(count_sms(u""), u"СМС"), u"1 СМС (160)");
}

}  // namespace
}  // namespace threadly
