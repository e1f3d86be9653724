// CONTENT_HEADER_TEXT: a content's header text taken apart for naming. The
// escape "\n" is a line break (other backslash pairs stay) and 0xAC the
// copyright sign. The first two lines, without their bracketed parts, are
// the text; the inside of the last bracketed part is the tag; what follows
// the second line break is the rest; the holder is the first word after a
// copyright sign (at most 64 characters).
#pragma once

#include <string>

struct CONTENT_HEADER_TEXT {
    std::u16string text;
    std::u16string rest;
    std::u16string tag;
    std::u16string holder;

    static CONTENT_HEADER_TEXT Parse(const std::u16string& header);
};

constexpr char16_t COPYRIGHT_SIGN = 0xA9;
