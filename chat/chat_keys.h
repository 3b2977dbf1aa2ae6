// How messages find their conversation: chat keys from numbers and names, the
// matching of keys, numbers found in delivery reports, and the orders of messages and
// chats. Phone numbers are compared only through chat_key and keys_match.
#pragma once

#include "chat/message.h"

#include <memory>
#include <string>

namespace threadly {

// Up to n digits '0'..'9' taken from the end of the text, in their order in the text;
// everything else is skipped.
std::u16string last_digits(const std::u16string& text, int n);

// The last 10 digits of the number, or the name when the number has no digit.
std::u16string chat_key(const std::u16string& name, const std::u16string& number);

// The shortest suffix keys_match compares.
inline constexpr std::size_t kMatchingTail = 7;

// Equal, or the last n characters equal where n, the shorter length, is at least 7.
bool keys_match(const std::u16string& a, const std::u16string& b);

// What two matching keys always share: the last 7 characters, or the whole key when
// shorter. Indexes of keys are bucketed by it, so a lookup tries one bucket.
inline std::u16string_view key_bucket(const std::u16string& key) {
    const std::u16string_view all(key);
    return all.size() > kMatchingTail ? all.substr(all.size() - kMatchingTail) : all;
}

// An alphanumeric sender without a name becomes the name; the number becomes empty.
void normalise_name_and_number(std::u16string& name, std::u16string& number);

// At least 3 digits, and not a four-character text beginning with "20" (a year).
bool is_plausible_number(const std::u16string& text);

// The longest plausible run of a number (digits with blanks, '+', '-', brackets
// between them) in a delivery report's text, without its separators; empty if none.
std::u16string extract_number(const std::u16string& text);

// A new chat for a message: a report's chat is the number found in its text; any
// other message's is its correspondent's. No messages, contact_oid -1.
std::unique_ptr<Chat> chat_from_message(const Message& message);

// The key of the chat that chat_from_message would make, without making it.
std::u16string chat_key_of(const Message& message);

// Negative when a comes first, 0 for equal ids, positive when b comes first: earlier
// time first, then the smaller id.
int compare_messages(const Message& a, const Message& b);

// True when chat a stands before chat b: the chat with the later last message first
// (an empty chat counts as having an empty message); at equal last messages the
// greater key first; chats whose keys match are equal.
bool compare_chats(const Chat& a, const Chat& b);

}  // namespace threadly
