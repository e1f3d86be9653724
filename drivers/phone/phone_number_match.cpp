/*
 * Reduces both numbers to their dialable characters, then compares them whole and, failing that,
 * by their last digits.
 */
#include "drivers/phone/phone_number_match.h"

#include <algorithm>
#include <string>

namespace {

std::u16string Dialable(const WSTRING& number) {
    std::u16string kept;
    const char16_t* text = number.GetText();
    for (int32_t i = 0; text != nullptr && i < number.GetLength(); ++i) {
        const char16_t c = text[i];
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'*' || c == u'#') kept.push_back(c);
    }
    return kept;
}

std::u16string Tail(const std::u16string& text, size_t length) {
    // The clamp keeps the subtraction from wrapping when the text is shorter than `length`.
    return text.substr(text.size() - std::min(length, text.size()));
}

}  // namespace

bool PhoneNumbersMatch(const WSTRING& first, const WSTRING& second, int32_t digits) {
    const std::u16string a = Dialable(first);
    const std::u16string b = Dialable(second);
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    if (a == b) return true;
    if (digits < 1) return false;
    // With 6 digits "+1 555-0123" and "5550123" both end in "550123" and match, while "123" is
    // compared whole and does not.
    return Tail(a, static_cast<size_t>(digits)) == Tail(b, static_cast<size_t>(digits));
}
