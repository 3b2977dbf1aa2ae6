// How many SMS a text takes and how much room the last one leaves: the conversation
// editor's counter. A text of the GSM 7-bit alphabet (3GPP TS 23.038) travels in
// septets, 160 in one SMS or 153 in each part of a longer one; a character of the
// alphabet's extension table ("€", "[", "^", ...) is sent as an escape and a septet,
// so it takes two. Any other character makes the whole text Unicode: UTF-16 units, 70
// in one SMS or 67 in each part. The network never splits an escaped character or a
// surrogate pair between two parts; such a character that would straddle a part's end
// starts the next part, and that is how the parts are counted here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace threadly {

struct SmsCount {
    std::int32_t length = 0;    // septets of a 7-bit text, UTF-16 units of a Unicode one
    std::int32_t parts = 1;     // an empty text still takes one SMS
    std::int32_t capacity = 160;
    bool unicode = false;

    std::int32_t left() const { return capacity - length; }
};

// Whether the character is in the GSM default alphabet (one septet).
bool gsm_default_char(char16_t c);
// Whether the character is in the extension table (two septets).
bool gsm_extension_char(char16_t c);

SmsCount count_sms(std::u16string_view text);

// "2 SMS (145)": the parts, the word for SMS (already translated), the room left.
std::u16string counter_text(const SmsCount& count, std::u16string_view sms_word);

}  // namespace threadly
