/*
 * Switches a text reference between borrowing units and owning a string, and supplies the key
 * order that Equals relies on too.
 */
#include "config/text_ref.h"

void TEXT_REF::SetSpan(const char16_t* text, int32_t length) {
    if (state_ == OWNED) owned_.Release();
    state_ = SPAN;
    text_ = text;
    length_ = length;
}

void TEXT_REF::SetOwned(const WSTRING& text) {
    owned_ = text;
    state_ = OWNED;
    text_ = nullptr;
    length_ = 0;
}

WSTRING TEXT_REF::ToWString() const {
    if (state_ == OWNED) return owned_;
    return WSTRING::ConstructFromChars(text_, length_);
}

bool TEXT_REF::Equals(const char16_t* text, int32_t length) const {
    return GetLength() == length && CompareConfigKeys(GetText(), GetLength(), text, length) == 0;
}

// "ab" against "abc" agrees over 2 units, then 2 < 3 answers -1. Case counts: "B" (0x42) sorts
// before "a" (0x61).
int CompareConfigKeys(const char16_t* a, int32_t na, const char16_t* b, int32_t nb) {
    const int32_t common = na < nb ? na : nb;
    for (int32_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    if (na == nb) return 0;
    return na < nb ? -1 : 1;
}
