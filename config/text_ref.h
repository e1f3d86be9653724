// TEXT_REF and CONFIG_ENTRY: the key and value texts of a configuration
// line, either spans into a text buffer kept by a CONFIG_TEXT_NODE or owned
// strings (for keys and values written after reading).
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

// A writable view of 16-bit units: the reader shortens, lower-cases and
// unescapes lines in place through it.
struct TEXT_SPAN {
    char16_t* text;
    int32_t length;
};

class TEXT_REF {
public:
    enum STATE : int32_t { NOT_SET = -1, SPAN = 0, OWNED = 1 };

    TEXT_REF() = default;

    // Refers to length units at text (kept by someone else); an owned
    // string is released first.
    void SetSpan(const char16_t* text, int32_t length);
    // Holds its own copy of the text.
    void SetOwned(const WSTRING& text);

    int32_t GetState() const { return state_; }
    // The first unit (null for an empty span); not zero-terminated.
    const char16_t* GetText() const { return state_ == OWNED ? owned_.GetText() : text_; }
    int32_t GetLength() const { return state_ == OWNED ? owned_.GetLength() : length_; }
    WSTRING ToWString() const;
    bool Equals(const char16_t* text, int32_t length) const;
    bool Equals(const TEXT_REF& other) const { return Equals(other.GetText(), other.GetLength()); }

private:
    int32_t state_ = NOT_SET;
    const char16_t* text_ = nullptr;
    int32_t length_ = 0;
    WSTRING owned_;
};

// One key line: a new entry holds two empty spans.
struct CONFIG_ENTRY {
    CONFIG_ENTRY() {
        key.SetSpan(nullptr, 0);
        value.SetSpan(nullptr, 0);
    }

    TEXT_REF key;
    TEXT_REF value;
};

// The order of keys: units compared as unsigned numbers over the shorter
// length; when that part is equal the shorter key comes first. Negative,
// 0 or positive.
int CompareConfigKeys(const char16_t* a, int32_t na, const char16_t* b, int32_t nb);
