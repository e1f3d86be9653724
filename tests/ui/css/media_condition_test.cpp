// Media clauses of style sheets: which apply now, which become live
// conditions over the screen's orientation and mode, and how the clause
// words are read.
#include "ui/description/styles/css_reader.h"

#include "tests/kvcore/gui_double_base.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace media_condition_test {
namespace {

// Screen double that answers from its public fields at the moment of each call. Left alone it is a
// 480 by 272 display that cannot rotate and reports mode 0; the tests set the fields before they
// build the conditions over it.
class MODE_GUI final : public GUI_DOUBLE_BASE {
public:
    bool CanRotateDynamically() override { return rotates; }
    int32_t GetCurrentOrientationMode() override { return mode; }
    int32_t GetGuiWidth() override { return width; }
    int32_t GetGuiHeight() override { return height; }
    bool rotates = false;
    int32_t mode = 0;
    int32_t width = 480;
    int32_t height = 272;
};

struct CLAUSE {
    bool applies;
    uint8_t conditionType;
    std::string rest;   // what is left at the parser's position
};

// The condition's type and the unread text are copied out before the condition is cleared and the
// parser goes away, so the returned CLAUSE depends on neither. The text itself has to stay alive
// for the whole call, because the parser is given its pointer and size.
CLAUSE ReadClause(CSS_MEDIA_CONDITIONS& media, const std::string& text) {
    UI_PARSER parser(nullptr);
    parser.UseText(text.data(), int32_t(text.size()));
    uint32_t ruleNumber = 0;
    CSS_READER reader(parser, 0, ruleNumber, &media);
    VARIANT condition;
    CLAUSE clause;
    clause.applies = reader.ReadMediaCondition(condition);
    clause.conditionType = condition.GetType();
    clause.rest = std::string(parser.GetCurrent(), parser.GetEnd());
    condition.Clear();
    return clause;
}

// Orientation and mode words are settled at once on a display that cannot rotate: 300 by 300
// counts as portrait, 480 by 272 as landscape. On a rotating one portrait is live, while m3 is
// live in mode 4 but settled as not applying in modes 1 and 0. Words that are no clause leave the
// parser where it was, as m11 and print show; alla is read as all and leaves the a.
TEST(MediaCondition, ClausesApplyAsTheDisplayAndItsModeSay) {
    struct CASE {
        const char* name;
        bool rotates;
        int32_t mode;
        int32_t width, height;
        const char* text;
        bool applies;
        uint8_t conditionType;   // VT_NIL: decided now; VT_CODE: a live condition
        const char* rest;
    } cases[] = {
        {"square display, portrait", false, 0, 300, 300, "portrait {", true, VT_NIL, " {"},
        {"square display, landscape", false, 0, 300, 300, "landscape {", false, VT_NIL, " {"},
        {"wide display, landscape", false, 0, 480, 272, "landscape {", true, VT_NIL, " {"},
        {"capitals", false, 0, 480, 272, "LANDSCAPE {", true, VT_NIL, " {"},
        {"all with a letter appended", false, 0, 480, 272, "alla", true, VT_NIL, "a"},
        {"if portrait", false, 0, 272, 480, "if portrait {", true, VT_NIL, " {"},
        {"if all", false, 0, 480, 272, "IF all", true, VT_NIL, ""},
        {"m3 in the same pair as mode 4", true, 4, 480, 272, "m3 {", true, VT_CODE, " {"},
        {"m3 in mode 1", true, 1, 480, 272, "m3 {", false, VT_NIL, " {"},
        {"m3 without rotation in mode 3", false, 3, 480, 272, "m3 {", true, VT_NIL, " {"},
        {"m3 without a reported mode", true, 0, 480, 272, "m3 {", false, VT_NIL, " {"},
        {"m3 glued to more letters", true, 4, 480, 272, "m3x {", false, VT_NIL, "m3x {"},
        {"m11 is no mode", true, 4, 480, 272, "m11 {", false, VT_NIL, "m11 {"},
        {"a rotating display decides portrait live", true, 1, 480, 272, "portrait", true, VT_CODE, ""},
        {"an expression", false, 0, 480, 272, "(1 == 1) {", true, VT_CODE, " {"},
        {"an expression that compiles to nothing", false, 0, 480, 272, "() {", false, VT_NIL, nullptr},
        {"an empty group", false, 0, 480, 272, "(  ) {", false, VT_NIL, nullptr},
        {"anything else", false, 0, 480, 272, "print {", false, VT_NIL, "print {"},
    };
    for (const CASE& c : cases) {
        // Each case gets a new display and new conditions, so nothing cached for one display can
        // answer for the next.
        MODE_GUI gui;
        gui.rotates = c.rotates;
        gui.mode = c.mode;
        gui.width = c.width;
        gui.height = c.height;
        CSS_MEDIA_CONDITIONS media(&gui);
        const CLAUSE clause = ReadClause(media, c.text);
        EXPECT_EQ(clause.applies, c.applies) << c.name;
        EXPECT_EQ(int(clause.conditionType), int(c.conditionType)) << c.name;
        // A null rest leaves the parser's position unchecked; the two groups that yield no
        // condition use it.
        if (c.rest != nullptr) {
            EXPECT_EQ(clause.rest, c.rest) << c.name;
        }
    }
}

// The display has to rotate here. Only then does an orientation word become compiled code whose
// payload can be compared; on a fixed display the result would be VT_NIL.
TEST(MediaCondition, ClausesOfOneKeyShareTheirCachedCondition) {
    MODE_GUI gui;
    gui.rotates = true;
    gui.mode = 2;
    CSS_MEDIA_CONDITIONS media(&gui);
    VARIANT first;
    VARIANT second;
    VARIANT other;
    ASSERT_TRUE(media.ForKey(CSS_MEDIA_CONDITIONS::PORTRAIT, first));
    ASSERT_TRUE(media.ForKey(CSS_MEDIA_CONDITIONS::PORTRAIT, second));
    ASSERT_TRUE(media.ForKey(CSS_MEDIA_CONDITIONS::LANDSCAPE, other));
    ASSERT_EQ(first.GetType(), VT_CODE);
    EXPECT_EQ(first.GetPayload(), second.GetPayload()) << "one compiled condition for both blocks";
    EXPECT_NE(first.GetPayload(), other.GetPayload());
    // Key 0 is no condition and always applies.
    VARIANT none;
    EXPECT_TRUE(media.ForKey(0, none));
    EXPECT_EQ(none.GetType(), VT_NIL);
    // Cleared by hand while the object that caches the conditions still exists.
    first.Clear();
    second.Clear();
    other.Clear();
}

}  // namespace
}  // namespace media_condition_test
