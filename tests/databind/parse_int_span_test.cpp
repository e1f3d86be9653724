/*
 * Checks how a number is read from a span of text that may hold blanks, signs and stray
 * characters.
 */
#include "databind/parse_int_span.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ParseIntSpan, ReadsDecimalNumbersWithBlanksAndSign) {
    struct CASE {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Before the first digit, stray characters are skipped and a minus is remembered; afterwards
    // blanks are skipped and other characters end the number, so "1 2" gives 12 but "3x4" gives 3.
    const CASE cases[] = {
        {"7", true, 7},       {" 42", true, 42},   {"-3", true, -3},  {"\t-\n12", true, -12},
        {"12x", true, 12},    {"", false, 99},     {"-", false, 99},  {"x1", true, 1},
        {"1 2", true, 12},    {"--1", true, -1},   {"2147483647", true, 2147483647},
        {"12", true, 12},     {" -3", true, -3},   {"x7", true, 7},   {"3x4", true, 3},
        {"--5", true, -5},    {"x-2", true, -2},   {"4-2", true, 4},  {" x ", false, 99},
    };
    for (const CASE& c : cases) {
        // Still 99 after a failed parse, which must leave the output alone.
        int32_t value = 99;
        EXPECT_EQ(ParseIntSpan(c.text, int32_t(std::strlen(c.text)), &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    int32_t value = 0;
    EXPECT_TRUE(ParseIntSpan("123", 2, &value));  // the span, not the terminator
    EXPECT_EQ(value, 12);
}

}  // namespace
