// The alignment keywords of ALIGN and VALIGN: codes, offsets and the report
// of values that are no text.
#include "basic/variant.h"
#include "graphics/gui.h"
#include "kvcore/implementation/ui_error_log.h"
#include "tests/ui/elements/element_test_support.h"
#include "ui/elements/align_keyword.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace align_keyword_test {
namespace {

using element_test::UI_ERROR_CAPTURE;

TEST(AlignKeyword, TextsGiveTheirCodeAndOffset) {
    struct CASE {
        const char* text;
        int32_t code;
        int16_t offset;
    };
    // The word is read in either letter case, after blanks or control characters, and with digits
    // directly behind it: "  right5" gives code 2 and offset 5. Unknown words such as "centre" and
    // "lef" give 0, the same as "left", while an empty text and "x 12" give 1.
    const CASE cases[] = {
        {"left", 0, 0},        {"TOP", 0, 0},          {"center", 1, 0},      {"Right", 2, 0},
        {"bottom 10", 2, 10},  {"  right5", 2, 5},     {"\t\x01right 7", 2, 7}, {"baseline", 3, 0},
        {"justified", 3, 0},   {"stretch", 4, 0},      {"middle", 1, 0},      {"centre", 0, 0},
        {"lef", 0, 0},         {"sideways", 0, 0},     {"42", 1, 42},          {"", 1, 0},
        {"x 12", 1, 0},
    };
    for (const CASE& c : cases) {
        VARIANT value;
        value.SetString(c.text);
        // No row expects -2, so a parser that leaves the offset unwritten fails even where 0 is
        // expected.
        int16_t offset = -2;
        EXPECT_EQ(ParseAlignKeyword(value, &offset), c.code) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
        value.Clear();
    }
}

TEST(AlignKeyword, OffsetsDoubleOnADoubleSizeDisplay) {
    SetUiDoubleSize(true);
    VARIANT value;
    value.SetString("bottom 10");
    int16_t offset = 0;
    EXPECT_EQ(ParseAlignKeyword(value, &offset), 2);
    EXPECT_EQ(offset, 20);
    // The setting outlives the test: left on, "bottom 10" in the table above would give 20 instead
    // of 10 in a later run.
    SetUiDoubleSize(false);
    value.Clear();
}

TEST(AlignKeyword, NonTextValuesAreReportedOnceAndGiveZero) {
    UI_ERROR_CAPTURE capture;
    VARIANT nil;
    int16_t offset = 9;
    EXPECT_EQ(ParseAlignKeyword(nil, &offset), 0);
    EXPECT_EQ(offset, 0);
    EXPECT_TRUE(capture.boxes.empty());

    VARIANT number;
    number.SetInt(2);
    const int32_t before = GetUIErrorCount();
    // The number 2 is not taken as the code 2: the answer is 0, with one error counted and one box
    // captured.
    EXPECT_EQ(ParseAlignKeyword(number, &offset), 0);
    EXPECT_EQ(GetUIErrorCount(), before + 1);
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_NE(capture.boxes[0].find(u"Invalid (v)align data. Should be string type."), std::u16string::npos);
}

}  // namespace
}  // namespace align_keyword_test
