/*
 * Derives chat keys and orders chats. A key is the last ten digits of a number, or the name when
 * the number has none, and keys_match also accepts keys sharing a long enough tail.
 * chat_from_message and chat_key_of give one message the same key; a delivery report is keyed by
 * the number found in its text. compare_messages and compare_chats order by time and then by id.
 */
#include "chat/chat_keys.h"

#include <algorithm>

namespace threadly {
namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Characters that may stand inside a written phone number.
bool continues_number(char16_t c) {
    return is_digit(c) || c == u' ' || c == u'+' || c == u'-' || c == u'(' || c == u')';
}

}  // namespace

// For example, "12-345" with n = 3 stops the backward walk at the '3' and copies "345"; non-digits
// in between are skipped while copying.
std::u16string last_digits(const std::u16string& text, int n) {
    // Find where the last n digits begin, then copy them in order into one allocation:
    // every chat of a loaded cache takes its key this way.
    std::size_t start = text.size();
    int found = 0;
    while (start > 0 && found < n)
        if (is_digit(text[--start])) ++found;
    std::u16string digits;
    digits.reserve(static_cast<std::size_t>(found));
    for (std::size_t i = start; i < text.size(); ++i)
        if (is_digit(text[i])) digits += text[i];
    return digits;
}

std::u16string chat_key(const std::u16string& name, const std::u16string& number) {
    std::u16string digits = last_digits(number, 10);
    // Both empty gives an empty key.
    return digits.empty() ? name : digits;
}

bool keys_match(const std::u16string& a, const std::u16string& b) {
    if (a == b) return true;
    const std::size_t n = std::min(a.size(), b.size());
    // Shorter keys match only when equal. For example, "1234567890" and "234567890" compare their
    // last 9 characters, which are equal, so they match whenever kMatchingTail is at most 9.
    if (n < kMatchingTail) return false;
    return a.compare(a.size() - n, n, b, b.size() - n, n) == 0;
}

void normalise_name_and_number(std::u16string& name, std::u16string& number) {
    // Only an empty name with a digitless number swaps: "" and "BANK" become "BANK" and "".
    if (!name.empty() || std::any_of(number.begin(), number.end(), is_digit)) return;
    std::swap(name, number);
}

bool is_plausible_number(const std::u16string& text) {
    // "2015" is rejected here, while "3015" passes the digit count.
    if (text.size() == 4 && text.compare(0, 2, u"20") == 0) return false;
    return std::count_if(text.begin(), text.end(), is_digit) >= 3;
}

// Separators keep a candidate open but are not kept, a '+' is kept only at its start, and the
// longest plausible candidate wins, the earlier one on ties. For example, "to +49 (30) 123 at
// 2015" gives "+4930123"; the final "2015" is rejected.
std::u16string extract_number(const std::u16string& text) {
    std::u16string candidate, best;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (is_digit(c))
            candidate += c;
        else if (c == u'+' && candidate.empty())
            candidate += c;
        if (candidate.empty()) continue;
        if (continues_number(c) && i + 1 < text.size()) continue;
        if (candidate.size() > best.size() && is_plausible_number(candidate)) best = candidate;
        candidate.clear();
    }
    return best;
}

std::unique_ptr<Chat> chat_from_message(const Message& message) {
    auto chat = std::make_unique<Chat>();
    // A report with a number in its text gets no name; one without a number is keyed like any
    // message.
    if (message.report_kind != NotAReport) {
        std::u16string number = extract_number(message.text());
        if (!number.empty()) {
            chat->key = last_digits(number, 10);
            chat->number = std::move(number);
            return chat;
        }
    }
    const Correspondent who = message.correspondent();
    chat->name = who.name;
    chat->number = who.address;
    normalise_name_and_number(chat->name, chat->number);
    chat->key = chat_key(chat->name, chat->number);
    return chat;
}

std::u16string chat_key_of(const Message& message) {
    if (message.report_kind != NotAReport) {
        const std::u16string number = extract_number(message.text());
        if (!number.empty()) return last_digits(number, 10);
    }
    const Correspondent& who = message.correspondent();
    // As normalise_name_and_number would leave them: an alphanumeric sender without a
    // name is the name.
    if (who.name.empty() && std::none_of(who.address.begin(), who.address.end(), is_digit)) return who.address;
    return chat_key(who.name, who.address);
}

int compare_messages(const Message& a, const Message& b) {
    // Equal ids are equal whatever their times.
    if (a.id == b.id) return 0;
    if (a.time != b.time) return a.time < b.time ? -1 : 1;
    return compare(a.id, b.id) < 0 ? -1 : 1;
}

bool compare_chats(const Chat& a, const Chat& b) {
    if (keys_match(a.key, b.key)) return false;
    // A chat without messages compares as an empty message.
    static const Message kNoMessage{};
    const Message& last_a = a.messages.empty() ? kNoMessage : a.messages.back();
    const Message& last_b = b.messages.empty() ? kNoMessage : b.messages.back();
    const int order = compare_messages(last_a, last_b);
    // True when a's last message is later, so sorting puts the newest chat first; on a tie the
    // greater key comes first.
    if (order != 0) return order > 0;
    return a.key > b.key;
}

}  // namespace threadly
