// TEXT_VIEW: a pointer to 16-bit characters and a length; it owns nothing.
#pragma once

#include <cstdint>

struct TEXT_VIEW {
    const char16_t* text;
    int32_t length;

    TEXT_VIEW(const char16_t* viewText, int32_t viewLength) : text(viewText), length(viewLength) {}
    // From zero-terminated text; null gives an empty view.
    explicit TEXT_VIEW(const char16_t* zeroTerminated);

    // The first min(n, length) characters; a negative n gives none.
    TEXT_VIEW Left(int32_t n) const;
    // The characters from index i to the end; empty when i >= length, and
    // a negative i counts as 0.
    TEXT_VIEW Tail(int32_t i) const;
};
