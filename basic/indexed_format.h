// Formats whose conversions name their arguments by position ("%2$02d h
// %1$d"), so that a translated text can reorder or omit them.
//
// Parsing finds the positional conversions: a percent sign, the argument
// number, a dollar sign, at most one flag (' ', '#', '+', '-', '0'), width
// digits or '*', precision digits and '.', one length letter ('L', 'h',
// 'l') and the conversion character. "%%" and a conversion without an
// argument number are left as text; a pattern that ends inside a
// conversion records nothing for it.
//
// Building copies the text between the conversions unchanged and puts the
// formatted argument in place of each conversion (basic/format_argument.h:
// nothing for an argument number outside 1..count or an argument of the
// wrong kind). The result holds at most INDEXED_FORMAT_CAPACITY - 1
// characters.
#pragma once

#include "basic/format_argument.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t INDEXED_FORMAT_CAPACITY = 4096;

template <typename CHAR>
struct INDEXED_CONVERSION {
    // "%" followed by flag, width, precision, length and conversion
    // character (the argument number and '$' dropped).
    std::basic_string<CHAR> conversion;
    int32_t argument;  // 1-based as written; 0 when no digits were given
    int32_t start;     // index of the '%' in the pattern
    int32_t end;       // index just past the conversion character
};

// The positional conversions of a zero-terminated pattern, in order.
std::vector<INDEXED_CONVERSION<char16_t>> ParseIndexedFormat(const char16_t* pattern);
std::vector<INDEXED_CONVERSION<char>> ParseIndexedFormatNarrow(const char* pattern);

// The pattern with each parsed conversion replaced by its argument.
std::u16string BuildIndexedFormat(const char16_t* pattern, const std::vector<INDEXED_CONVERSION<char16_t>>& conversions,
                                  const FORMAT_ARG* args, int32_t count);
std::string BuildIndexedFormat(const char* pattern, const std::vector<INDEXED_CONVERSION<char>>& conversions,
                               const FORMAT_ARG* args, int32_t count);
