/*
 * Checks the conversions between 32-bit integer numbers and their texts in both string kinds. One
 * table of texts goes through LuaTextToNumber and, widened unit by unit, through
 * LuaWideTextToNumber, and both must agree. The tests with a state turn a value in place into a
 * narrow or wide string and read it back through LuaVmToNumber. That function answers with the
 * value itself for a number, with the caller's scratch slot for numeric text, and with null for a
 * boolean or a text that is no integer.
 */
#include "script/engine/core/lua_number_text.h"

#include "script/engine/core/lua_object.h"
#include "script/engine/core/lua_string_table.h"
#include "tests/script/engine/state_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace lua_number_text_test {

namespace {

std::u16string Widen(const std::string& text) {
    std::u16string wide;
    // Without the step through unsigned char, a byte such as 0xE9 would widen to 0xFFE9 where char
    // is signed.
    for (char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return wide;
}

TEST(LuaTextToNumber, ReadsIntegersOfBothWidthsAlike) {
    struct Case {
        const char* text;
        bool isNumber;
        LuaNumber value;
    };
    // Decimal texts beyond 32 bits saturate, while hexadecimal ones keep their low 32 bits, so
    // 0x1FFFFFFFF gives -1. White space may surround the digits but not split them, and fractions
    // and exponents are refused rather than cut.
    const Case cases[] = {
        {"42", true, 42},
        {"\t 42 \n", true, 42},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"-0x10", true, -16},
        {"0xFFFFFFFF", true, -1},
        {"0x1FFFFFFFF", true, -1},
        {"99999999999", true, INT32_MAX},
        {"-99999999999", true, INT32_MIN},
        {"-2147483648", true, INT32_MIN},
        {"+7", true, 7},
        {"007", true, 7},
        {"12.5", false, 0},
        {"1e3", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"0x", false, 0},
        {"12x", false, 0},
        {"x12", false, 0},
        {"-", false, 0},
        {"4 2", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects 12345, so a reader that reports success without storing a value is
        // caught.
        LuaNumber narrow = 12345;
        EXPECT_EQ(LuaTextToNumber(c.text, &narrow), c.isNumber) << c.text;
        if (c.isNumber) {
            EXPECT_EQ(narrow, c.value) << c.text;
        }
        const std::u16string wide = Widen(c.text);
        LuaNumber wideValue = 12345;
        EXPECT_EQ(LuaWideTextToNumber(wide.c_str(), &wideValue), c.isNumber) << c.text;
        if (c.isNumber) {
            EXPECT_EQ(wideValue, c.value) << c.text;
        }
    }
}

TEST(LuaTextToNumber, WideUnitsAbove255AreNeverWhiteSpace) {
    LuaNumber n = 0;
    // 0x3000 is a space in Unicode, and wide classification functions may treat it as one. Only
    // the white space known to the narrow reader may be skipped, or the two would differ.
    const char16_t ideographicSpaceAfter[] = {u'4', u'2', 0x3000, 0};
    EXPECT_FALSE(LuaWideTextToNumber(ideographicSpaceAfter, &n));
    const char16_t ideographicSpaceBefore[] = {0x3000, u'4', u'2', 0};
    EXPECT_FALSE(LuaWideTextToNumber(ideographicSpaceBefore, &n));
    // A unit whose low byte is a digit is not a digit either.
    const char16_t fakeDigit[] = {u'4', 0x0132, 0};
    // Cut to eight bits, 0x0132 is 0x32, the digit '2', and the text would read as 42.
    EXPECT_FALSE(LuaWideTextToNumber(fakeDigit, &n));
}

using LuaNumberTextState = script_test::StateTest;

TEST_F(LuaNumberTextState, NumbersRoundTripThroughBothTextKinds) {
    for (LuaNumber n : {INT32_MIN, -1, 0, 2147483647}) {
        LuaValue v;
        LuaSetNumber(&v, n);
        ASSERT_TRUE(LuaVmNumberToString(L, &v));
        ASSERT_EQ(v.tag, LUA_TAG_STRING);
        LuaValue scratch;
        // The result points into scratch, so it has to be read before the wide conversion below
        // uses the same slot again.
        const LuaValue* back = LuaVmToNumber(&v, &scratch);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->value.number, n);

        LuaValue w;
        LuaSetNumber(&w, n);
        ASSERT_TRUE(LuaVmNumberToWideString(L, &w));
        ASSERT_EQ(w.tag, LUA_TAG_WSTRING);
        back = LuaVmToNumber(&w, &scratch);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->value.number, n);
        EXPECT_EQ(script_test::ValueText(&w), script_test::ValueText(&v));
    }
    LuaValue most;
    LuaSetNumber(&most, INT32_MIN);
    LuaVmNumberToString(L, &most);
    EXPECT_EQ(script_test::ValueText(&most), "-2147483648");
    // Ten digits and the sign, the longest text a number can have.
    EXPECT_EQ(LuaAsString(&most)->length, 11u);
}

TEST_F(LuaNumberTextState, OnlyNumbersConvertToTextAndOnlyNumericTextToNumbers) {
    LuaValue b;
    LuaSetBoolean(&b, true);
    EXPECT_FALSE(LuaVmNumberToString(L, &b));
    EXPECT_FALSE(LuaVmNumberToWideString(L, &b));
    // A refused conversion leaves the value as it was.
    EXPECT_EQ(b.tag, LUA_TAG_BOOLEAN);

    LuaValue scratch;
    EXPECT_EQ(LuaVmToNumber(&b, &scratch), nullptr);
    LuaValue number;
    LuaSetNumber(&number, 5);
    // A number is returned by its own address, and scratch is not needed.
    EXPECT_EQ(LuaVmToNumber(&number, &scratch), &number);
    LuaValue text;
    LuaSetObject(&text, LuaInternText(L, "12.5"));
    EXPECT_EQ(LuaVmToNumber(&text, &scratch), nullptr);
    // The text ends at its first zero byte.
    LuaSetObject(&text, LuaInternString(L, "10\0 9", 5));
    const LuaValue* n = LuaVmToNumber(&text, &scratch);
    ASSERT_EQ(n, &scratch);
    EXPECT_EQ(n->value.number, 10);
}

}  // namespace

}  // namespace lua_number_text_test
