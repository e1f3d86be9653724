// PositionalFormat: fills a (translated) pattern whose conversions name
// their arguments by position ("%1$d:%2$02d hr"), so that a dictionary can
// reorder or omit them. At most ten arguments, each an integer or a text;
// a reference outside 1..count, or to an argument of another kind, adds
// nothing. The result holds at most 4095 characters.
#pragma once

#include "basic/format_argument.h"

#include <cstdint>
#include <initializer_list>
#include <string>

constexpr int32_t POSITIONAL_FORMAT_MAX_ARGUMENTS = 10;

std::u16string PositionalFormat(const char16_t* pattern, std::initializer_list<FORMAT_ARG> args);
std::u16string PositionalFormat(const std::u16string& pattern, std::initializer_list<FORMAT_ARG> args);

// A pattern used printf-style (conversions take the arguments in order),
// with the same checks: a conversion with no argument left or of another
// kind writes nothing.
std::u16string SequentialFormat(const std::u16string& pattern, std::initializer_list<FORMAT_ARG> args);
