// The focus group's properties: every entry of its table read and written
// on a numbered group and on group 0, which keeps its modes, and the
// screen-wide defaults a mode left at its default follows.
#include "ui/elements/focus_group.h"

#include "basic/variant.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/property_table.h"

#include <gtest/gtest.h>

#include <iterator>

namespace focus_group_test {
namespace {

using ui_test::Int;

// The property as an int, -1 when the group does not answer.
int32_t Read(FOCUS_GROUP& group, uint32_t atom) {
    VARIANT out;
    if (!group.GetProperty(atom, out)) return -1;
    return out.GetType() == VT_INT ? out.AsInt() : -2;
}

// Every entry in its order: the value written to group 5 and to group 0,
// whether each took it, and what each reads afterwards (the defaults trap
// and do not remember).
TEST(FocusGroup, EveryTableEntryIsReadAndWrittenAsItsGroupAllows) {
    const struct CASE {
        const char* name;
        uint32_t id;
        VARIANT value;
        bool numberedTakes;
        int32_t numberedReads;
        int32_t groupZeroReads;
    } cases[] = {
        {"ID", FOCUS_GROUP::ATOM_ID, Int(9), false, 5, 0},
        {"TRAPFOCUS", FOCUS_GROUP::ATOM_TRAPFOCUS, Int(0), true, 0, 0},
        {"REMEMBER_LAST_FOCUS", FOCUS_GROUP::ATOM_REMEMBER_LAST_FOCUS, Int(1), true, 1, 1},
    };
    FOCUS_GROUP_DEFAULTS defaults;
    defaults.trapFocus = true;
    defaults.rememberLastFocus = false;
    const PROPERTY_TABLE<FOCUS_GROUP>& table = FOCUS_GROUP::Properties();
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        const CASE& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, table.At(i).name);
        EXPECT_EQ(c.id, table.AtomOf(i)) << "the UI language's id";
        FOCUS_GROUP numbered(defaults, 5);
        FOCUS_GROUP groupZero(defaults, 0);
        EXPECT_EQ(c.numberedTakes, numbered.SetProperty(c.id, c.value));
        EXPECT_FALSE(groupZero.SetProperty(c.id, c.value)) << "group 0 keeps its modes";
        EXPECT_EQ(c.numberedReads, Read(numbered, c.id));
        EXPECT_EQ(c.groupZeroReads, Read(groupZero, c.id));
    }
}

TEST(FocusGroup, NilBringsAModeBackToTheDefault) {
    FOCUS_GROUP_DEFAULTS defaults;
    FOCUS_GROUP group(defaults, 3);
    ASSERT_TRUE(group.SetProperty(FOCUS_GROUP::ATOM_TRAPFOCUS, Int(0)));
    EXPECT_EQ(group.GetTrapMode(), FOCUS_GROUP::MODE_OFF);
    ASSERT_TRUE(group.SetProperty(FOCUS_GROUP::ATOM_TRAPFOCUS, VARIANT()));
    EXPECT_EQ(group.GetTrapMode(), FOCUS_GROUP::MODE_DEFAULT);
    defaults.trapFocus = false;
    EXPECT_EQ(Read(group, FOCUS_GROUP::ATOM_TRAPFOCUS), 0) << "the default, read when asked";
    defaults.trapFocus = true;
    EXPECT_EQ(Read(group, FOCUS_GROUP::ATOM_TRAPFOCUS), 1);

    // Names outside the table: nothing taken, nothing answered.
    EXPECT_FALSE(group.SetProperty(FOCUS_GROUP::ATOM_SELF_POINTER, Int(1)));
    VARIANT out;
    EXPECT_FALSE(group.GetProperty(0x7F300, out));
    ASSERT_TRUE(group.GetProperty(FOCUS_GROUP::ATOM_SELF_POINTER, out));
    EXPECT_EQ(out.GetType(), VT_RAW_POINTER);
}

}  // namespace
}  // namespace focus_group_test
