// Provisional: the key functions the directory needs until the chat engine's own
// arrive with it.
#include "chat/chat_keys.h"

namespace threadly {

std::u16string last_digits(const std::u16string& text, int n) {
    std::u16string digits;
    for (auto it = text.rbegin(); it != text.rend() && static_cast<int>(digits.size()) < n; ++it)
        if (*it >= u'0' && *it <= u'9') digits.insert(digits.begin(), *it);
    return digits;
}

std::u16string chat_key(const std::u16string& name, const std::u16string& number) {
    std::u16string digits = last_digits(number, 10);
    return digits.empty() ? name : digits;
}

bool keys_match(const std::u16string& a, const std::u16string& b) {
    if (a == b) return true;
    const std::size_t n = std::min(a.size(), b.size());
    if (n < 7) return false;
    return a.compare(a.size() - n, n, b, b.size() - n, n) == 0;
}

void normalise_name_and_number(std::u16string& name, std::u16string& number) {
    if (!name.empty()) return;
    for (char16_t c : number)
        if (c >= u'0' && c <= u'9') return;
    std::swap(name, number);
}

}  // namespace threadly
