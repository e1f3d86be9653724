/*
 * Tests a window onto the top of a variant stack, used for reading call arguments and writing
 * results. Index i of the view means stack item GetOffset() + i, with the offset fixed by the item
 * count and the argument count given at construction. Getters convert the item and report failure
 * by returning false. Setters lengthen the stack when needed and record each written index as a
 * bit of a mask.
 */
#include "basic/variant_array_view.h"

#include "basic/variant.h"
#include "basic/variant_array.h"

#include <gtest/gtest.h>

namespace {

// With no arguments the view starts at the stack's end, index 2. Writing index 3 therefore lands
// on item 5, and items 2 to 4 are filled with nil.
TEST(VariantArrayView, SettersExtendTheStackAndMarkTheirIndex) {
    VARIANT_ARRAY stack;
    stack.PushInt(1);
    stack.PushInt(2);
    VARIANT_ARRAY_VIEW view(&stack, 0);
    EXPECT_EQ(view.GetOffset(), 2);
    view.SetInt(3, 42);
    EXPECT_EQ(stack.GetCount(), 6);
    for (int32_t i = 2; i < 5; ++i) EXPECT_EQ(stack[i].GetType(), VT_NIL);
    EXPECT_EQ(stack[5].GetInt(), 42);
    EXPECT_EQ(view.GetWrittenMask(), 1u << 3);

    // The mask has 32 bits, so only indices 0 to 31 can be written; 32 and -1 change neither the
    // stack nor the mask.
    view.SetInt(32, 1);
    view.SetInt(-1, 1);
    EXPECT_EQ(stack.GetCount(), 6);
    view.SetBool(31, true);
    EXPECT_EQ(stack.GetCount(), 34);
    EXPECT_EQ(stack[33].GetInt(), 1);
    EXPECT_EQ(view.GetWrittenMask(), (1u << 3) | (1u << 31));
    // Nothing is stored, yet index 0 counts as written and its item stays nil.
    view.SetUnsupported(0, nullptr);
    EXPECT_EQ(view.GetWrittenMask() & 1u, 1u);
    EXPECT_EQ(stack[2].GetType(), VT_NIL);
}

// Four items and three arguments give offset 1, so the first item lies outside the view.
TEST(VariantArrayView, GettersReadArgumentsAndStopAtTheEnd) {
    VARIANT_ARRAY stack;
    stack.PushInt(100);   // not an argument
    stack.PushInt(7);
    stack.AddEmpty()->SetString("52.5,13.25");
    stack.AddEmpty()->InitInt64(-1);
    VARIANT_ARRAY_VIEW view(&stack, 3);
    EXPECT_EQ(view.GetArgCount(), 3);
    EXPECT_EQ(view.GetOffset(), 1);

    int32_t i = 0;
    EXPECT_TRUE(view.GetInt(0, i));
    EXPECT_EQ(i, 7);
    bool b = false;
    EXPECT_TRUE(view.GetBool(0, b));
    EXPECT_TRUE(b);
    GCOOR position;
    EXPECT_TRUE(view.GetGcoor(1, position));
    // The first number of the text is the latitude, in units of 1 / 8388608 degree: 52.5 * 8388608
    // = 440401920.
    EXPECT_EQ(position.latitude, 440401920);
    TIMETYPE time;
    EXPECT_TRUE(view.GetTime(2, time));
    // A time of day wraps within the 86400000 milliseconds of a day, so -1 becomes the last one.
    // The time span read below keeps its -1.
    EXPECT_EQ(time.value, 86399999);
    TIMESPAN span;
    EXPECT_FALSE(view.GetTimeSpan(1, span));
    EXPECT_TRUE(view.GetTimeSpan(2, span));
    EXPECT_EQ(span.value, -1);
    uint64_t qword = 0;
    EXPECT_TRUE(view.GetQword(2, qword));
    EXPECT_EQ(qword, 0xFFFFFFFFFFFFFFFFull);
    CSTRING text;
    EXPECT_TRUE(view.GetString(1, text));
    EXPECT_STREQ(text.GetText(), "52.5,13.25");
    WSTRING wide;
    EXPECT_TRUE(view.GetWString(0, wide));
    EXPECT_TRUE(wide.Equals(WSTRING::ConstructCopy(u"7")));
    double d = 0;
    EXPECT_TRUE(view.GetDouble(0, d));
    EXPECT_EQ(d, 7.0);
    VARIANT value;
    EXPECT_TRUE(view.GetValue(1, value));
    // The same text address shows that the characters were not duplicated.
    EXPECT_EQ(value.GetText(), stack[2].GetText());
    value.Clear();
    EXPECT_FALSE(view.GetUnsupported(0, nullptr));

    // Beyond the stack, and before argument 0.
    EXPECT_FALSE(view.GetInt(3, i));
    // Index -1 would reach the 100 below the arguments, which is a readable int, so the index
    // itself has to be refused.
    EXPECT_FALSE(view.GetInt(-1, i));
    EXPECT_FALSE(view.GetValue(3, value));
    DATETYPE date;
    EXPECT_FALSE(view.GetDate(3, date));
    EXPECT_TRUE(view.GetDate(0, date));   // an int is the packed date itself
    DATETIMETYPE dateTime;
    EXPECT_TRUE(view.GetDateTime(0, dateTime));
    // For a date with time the int 7 means seconds, hence 7000 milliseconds into the day.
    EXPECT_EQ(dateTime.time.value, 7000);

    // More arguments than items: the view starts at 0.
    VARIANT_ARRAY_VIEW wide_view(&stack, 10);
    // 4 - 10 would be negative, so the offset stops at 0.
    EXPECT_EQ(wide_view.GetOffset(), 0);
}

TEST(VariantArrayView, TypedSettersStoreTheVariantForms) {
    VARIANT_ARRAY stack;
    VARIANT_ARRAY_VIEW view(&stack, 0);
    GCOOR position;
    position.longitude = -2;
    position.latitude = 3;
    view.SetGcoor(0, position);
    // The longitude fills the high 32 bits and the latitude the low ones: -2 gives FFFFFFFE and 3
    // gives 00000003.
    EXPECT_EQ(stack[0].AsInt64(), static_cast<int64_t>(0xFFFFFFFE00000003ull));
    view.SetDate(1, DATETYPE(2024, 5, 6));
    EXPECT_EQ(static_cast<uint32_t>(stack[1].GetInt()), DATETYPE(2024, 5, 6).GetPacked());
    DATETIMETYPE dateTime;
    dateTime.SetFromUnixSeconds(86400 * 2 + 5);
    view.SetDateTime(2, dateTime);
    EXPECT_EQ(stack[2].GetInt(), 86400 * 2 + 5);
    view.SetTime(3, TIMETYPE(0, 0, 1, 0));
    // Times are stored as milliseconds, while the date with time above is stored as seconds.
    EXPECT_EQ(stack[3].GetInt(), 1000);
    view.SetTimeSpan(4, TIMESPAN(-9));
    EXPECT_EQ(stack[4].AsInt64(), -9);
    view.SetQword(5, 1ull << 63);
    EXPECT_EQ(stack[5].GetType(), VT_INT64);
    view.SetWString(6, WSTRING::ConstructCopy(u"w"));
    EXPECT_EQ(stack[6].GetType(), VT_WTEXT);
    view.SetString(7, CSTRING::ConstructCopy("n"));
    EXPECT_EQ(stack[7].GetType(), VT_TEXT);
    view.SetDouble(8, 0.5);
    EXPECT_EQ(stack[8].AsDouble(), 0.5);
    view.SetBool(9, false);
    EXPECT_EQ(stack[9].GetInt(), 0);

    // A value taken from the stack itself while the stack grows.
    view.SetValue(20, stack[7]);
    EXPECT_EQ(stack[20].GetText(), stack[7].GetText());
    // The stack grows from 10 to 21 items while the source is one of them, so the value must
    // survive a move of the storage. Items 7 and 20 then share the text.
    EXPECT_EQ(VARIANT::GetTextShares(stack[7].GetText()), 2u);
    // Bits 0 to 9 come from the typed setters and bit 20 from SetValue.
    EXPECT_EQ(view.GetWrittenMask(), 0x1003FFu);
}

}  // namespace
