// printf-style formatting of a pattern from outside with a known argument
// list. Each conversion takes the next argument ("%1$d" names one by
// position and takes none); it is formatted with FormatArgument, so a
// conversion with no argument left, or with an argument of another kind,
// writes nothing, and nothing is ever read beyond the arguments. "%%" is a
// percent sign; a pattern that ends inside a conversion writes nothing for
// it. The result holds at most CHECKED_FORMAT_CAPACITY - 1 characters.
#pragma once

#include "basic/format_argument.h"

#include <cstdint>
#include <string>

constexpr int32_t CHECKED_FORMAT_CAPACITY = 4096;

std::u16string FormatChecked(const char16_t* pattern, const FORMAT_ARG* args, int32_t count);
std::string FormatChecked(const char* pattern, const FORMAT_ARG* args, int32_t count);
