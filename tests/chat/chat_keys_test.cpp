/*
 * Tests the functions that turn addresses into chat keys and order messages and chats. last_digits
 * keeps the last n digits, chat_key falls back to the name when the number has no digits, and
 * keys_match compares keys on a shared suffix. extract_number picks a number out of report text,
 * and chat_from_message combines these to make a new Chat. compare_messages and compare_chats give
 * the order of messages within a chat and of the chat list.
 */
#include "chat/chat_keys.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace threadly {
namespace {

TEST(ChatKeys, LastDigitsAndChatKey) {
    struct Case {
        const char16_t* text;
        int n;
        const char16_t* digits;
    } cases[] = {
        {u"+44 (7700) 900-123", 10, u"7700900123"},
        {u"07700900123", 10, u"7700900123"},
        {u"1234", 10, u"1234"},
        {u"a1b2c3", 2, u"23"},
        {u"Orvano", 10, u""},
        {u"", 10, u""},
    };
    // Non-digits are skipped and only the last n digits are kept: a1b2c3 with n of 2 gives 23.
    for (const Case& c : cases) EXPECT_EQ(last_digits(c.text, c.n), c.digits) << to_utf8(c.text);
    EXPECT_EQ(chat_key(u"Ann", u"+44 7700 900123"), u"7700900123");
    // A number with no digits gives no key, so the name is used instead.
    EXPECT_EQ(chat_key(u"Ann", u"Orvano"), u"Ann");
    EXPECT_EQ(chat_key(u"", u""), u"");
}

TEST(ChatKeys, KeysMatchOnSuffixesOfSevenOrMore) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool match;
    } cases[] = {
        {u"7700900123", u"7700900123", true},
        {u"7700900123", u"0900123", true},   // seven-digit own suffix
        {u"7700900123", u"900123", false},   // six digits are too few
        {u"0123", u"7700900123", false},     // a short code and a number ending like it
        {u"1234", u"1234", true},
        {u"Orvano", u"orvano", false},
        {u"", u"", true},
    };
    for (const Case& c : cases) {
        // Each pair is also checked reversed, because the match must not depend on argument order.
        EXPECT_EQ(keys_match(c.a, c.b), c.match) << to_utf8(c.a) << " / " << to_utf8(c.b);
        EXPECT_EQ(keys_match(c.b, c.a), c.match) << to_utf8(c.b) << " / " << to_utf8(c.a);
    }
}

TEST(ChatKeys, NormaliseSwapsOnlyNamelessLetterSenders) {
    struct Case {
        const char16_t* name;
        const char16_t* number;
        const char16_t* name_after;
        const char16_t* number_after;
    } cases[] = {
        {u"", u"Orvano", u"Orvano", u""},
        {u"Bank", u"Orvano", u"Bank", u"Orvano"},
        {u"", u"Bank24", u"", u"Bank24"},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string name = c.name, number = c.number;
        // Only a nameless sender whose number has no digits is swapped; Bank24 has digits and
        // stays a number.
        normalise_name_and_number(name, number);
        EXPECT_EQ(name, c.name_after);
        EXPECT_EQ(number, c.number_after);
    }
}

TEST(ChatKeys, NumbersFoundInReports) {
    EXPECT_FALSE(is_plausible_number(u"2024"));
    EXPECT_TRUE(is_plausible_number(u"1999"));
    EXPECT_TRUE(is_plausible_number(u"20245"));
    EXPECT_FALSE(is_plausible_number(u"12"));
    struct Case {
        const char16_t* text;
        const char16_t* number;
    } cases[] = {
        // '+' and 11 digits beat the 10-character run of date and hour.
        {u"Message to +447700900123 delivered 2024-05-01 12:34", u"+447700900123"},
        {u"Delivered: message to 07700 900 123 on 2024-05-01 at 12:34:56", u"07700900123"},
        // Equal lengths: the first stays.
        {u"To 0123456789 at 2024-05-01 12:34", u"0123456789"},
        {u"Sent 2024", u""},
        {u"No number here", u""},
        {u"Ends with number 5551234", u"5551234"},
        {u"(555) 123-4567 delivered", u"5551234567"},
        {u"++12345", u"+12345"},
    };
    // Separators inside a number, such as spaces, brackets and dashes, are dropped, and a doubled
    // plus is kept once.
    for (const Case& c : cases) EXPECT_EQ(extract_number(c.text), c.number) << to_utf8(c.text);
}

// A from-me message gets the correspondent as its only recipient, and any other message gets it as
// sender; the report argument becomes report_kind.
Message message(std::uint32_t flags, Correspondent who, const std::u16string& text = u"", std::int32_t report = 0) {
    Message m;
    m.flags = flags;
    if (flags & kMessageFlagFromMe)
        m.details().recipients = {who};
    else
        m.details().sender = who;
    m.details().text = text;
    m.report_kind = report;
    return m;
}

TEST(ChatKeys, ChatFromMessage) {
    struct Case {
        const char* what;
        Message m;
        const char16_t* name;
        const char16_t* number;
        const char16_t* key;
    } cases[] = {
        {"incoming", message(0, {u"Ann", u"+44 7700 900123"}), u"Ann", u"+44 7700 900123", u"7700900123"},
        {"outgoing", message(kMessageFlagFromMe, {u"", u"07700900123"}), u"", u"07700900123", u"7700900123"},
        {"letters", message(0, {u"", u"Orvano"}), u"Orvano", u"", u"Orvano"},
        {"short code", message(0, {u"", u"1234"}), u"", u"1234", u"1234"},
        {"report", message(0, {u"", u"+15550000000"}, u"Message to +447700900123 delivered 2024-05-01 12:34", 1),
         u"", u"+447700900123", u"7700900123"},
        {"report without number", message(0, {u"Net", u"+15550000000"}, u"Delivered 2024", 2), u"Net",
         u"+15550000000", u"5550000000"},
        {"nobody", message(kMessageFlagFromMe, {u"", u""}), u"", u"", u""},
    };
    for (const Case& c : cases) {
        // For a report, the number is taken from its text when one is found; otherwise, as in
        // "Delivered 2024", the sender is used.
        auto chat = chat_from_message(c.m);
        EXPECT_EQ(chat->name, c.name) << c.what;
        EXPECT_EQ(chat->number, c.number) << c.what;
        EXPECT_EQ(chat->key, c.key) << c.what;
        EXPECT_EQ(chat_key_of(c.m), c.key) << c.what;  // the pass's shortcut agrees
        EXPECT_TRUE(chat->messages.empty());
        EXPECT_EQ(chat->contact_oid, -1);
        EXPECT_EQ(chat->unread_count, 0);
    }
}

TEST(ChatKeys, MessageAndChatOrder) {
    const std::uint8_t one[] = {1}, two[] = {2}, longer[] = {0, 0};
    Message a, b, c;
    a.id = entry_id::copy_of(one, 1);
    b.id = entry_id::copy_of(two, 1);
    c.id = entry_id::copy_of(longer, 2);
    a.time = b.time = c.time = 100;
    EXPECT_LT(compare_messages(a, b), 0);  // same time: smaller id first
    EXPECT_LT(compare_messages(b, c), 0);  // shorter id first
    b.time = 50;
    EXPECT_GT(compare_messages(a, b), 0);  // earlier time first
    Message a_copy = a;
    a_copy.time = 7;
    EXPECT_EQ(compare_messages(a, a_copy), 0);  // equal ids are equal

    Chat x, y, empty;
    x.key = u"7700900123";
    y.key = u"5550000000";
    empty.key = u"Orvano";
    x.messages = {a};
    y.messages = {b};
    EXPECT_TRUE(compare_chats(x, y));  // the later last message first
    EXPECT_FALSE(compare_chats(y, x));
    EXPECT_TRUE(compare_chats(y, empty));
    y.messages = {a};
    EXPECT_TRUE(compare_chats(x, y));  // equal last messages: greater key first
    Chat suffix;
    suffix.key = u"0900123";
    // 0900123 is a seven-digit suffix of x's key, so the two keys match and neither chat sorts
    // before the other.
    EXPECT_FALSE(compare_chats(x, suffix));  // matching keys are equal
    EXPECT_FALSE(compare_chats(suffix, x));
}

}  // namespace
}  // namespace threadly
