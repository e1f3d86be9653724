// The box: measuring its children, growing them by flex weight, shrinking
// them, placing them along and across its axis, its own measure and
// baseline, and the child and box properties it answers.
#include "ui/lists/containers/box.h"

#include "tests/ui/lists/container_test_support.h"
#include "ui/elements/element_atoms.h"
#include "basic/variant_array.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"
#include "tests/ui/support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace box_test {

using namespace container_test;
using ui_test::AtomValue;
using ui_test::Object;

// Only naturalW has to be given: a row such as {50} means no flex, no limits and a child that may
// shrink. A limit of -1 stands for none.
struct CHILD_SPEC {
    int32_t naturalW;
    double flex = 0.0;
    int32_t maxW = -1;
    int32_t minW = -1;
    bool canShrink = true;
};

// A box at (10, 20), in a shown layer.
class BoxTest : public ::testing::Test {
protected:
    // The layer is the one object the fixture releases itself. Boxes and children are hung below
    // it and kept in the tests as plain pointers, so none of them may be used after TearDown.
    void SetUp() override { layer_ = MakeLayer(800, 600); }
    void TearDown() override { layer_->Release(); }

    // The position is deliberately not the origin. Children's coordinates include the box's own,
    // so the first child of an unpadded box starts at x 10 and y 20, and a layout that forgot the
    // offset would show up in the checks.
    BOX* MakeBox(int32_t orientation, int32_t width, int32_t height) {
        auto* box = new BOX(layer_, orientation);
        box->SetPosition(10, 20);
        box->SetSize(width, height);
        layer_->AddChild(box);
        return box;
    }
    // With the default ascent of -1 the child names no baseline, and its whole height counts as
    // its ascent. Tests about baselines pass a real one.
    SIZED_ELEMENT* AddChild(BOX& box, int32_t naturalW, int32_t naturalH, int32_t ascent = -1) {
        auto* child = new SIZED_ELEMENT(layer_, naturalW, naturalH, ascent);
        Adopt(*layer_, box, *child);
        return child;
    }
    // Clears its own parameter after the call, so callers can pass a temporary such as
    // Narrow("stretch") and have nothing left to clean up. Whether the box accepted the property
    // is not reported here.
    static void SetChild(BOX& box, COMMON* child, uint32_t property, VARIANT value) {
        box.SetChildProperty(child, property, value);
        value.Clear();
    }
    // Both fields are emptied before the new values go in. Otherwise bits of an earlier call would
    // mix with the new ones: a valign of 1 followed by 2 would read as 3, which matters where one
    // box is aligned several times.
    static void Align(BOX& box, uint32_t align, uint32_t valign) {
        box.ClearStateBits(COMMON::ALIGN_MASK | COMMON::VALIGN_MASK);
        box.SetStateBits((align << COMMON::ALIGN_SHIFT) | (valign << COMMON::VALIGN_SHIFT));
    }

    KVUI_LAYER* layer_ = nullptr;
};

// Each row gives a box width and children, and the widths and x positions the layout must produce.
// Growing uses flex, shrinking uses the natural widths, and what no child takes is left to the
// alignment.
TEST_F(BoxTest, SpareSpaceGoesToTheFlexChildrenOrToTheAlignment) {
    struct CASE {
        const char* name;
        int32_t boxWidth;
        uint32_t align;
        std::vector<CHILD_SPEC> children;
        std::vector<int32_t> widths;
        std::vector<int32_t> xs;
    };
    // Centring leaves 200 - 150 = 50, half of it in front: 10 + 25 = 35. Flex children share the
    // full width, not the part beyond their natural 20: 100 * 1 / 4 = 25, and 90 * 0.5 / 1.5 = 30,
    // which needs a fractional weight. Shrinking 400 into 200 halves each child. A child that
    // reaches a limit is fixed there and the rest is shared again: 100 would shrink to 50, is held
    // at 80, and the other gets 200 - 80 = 120.
    const std::vector<CASE> cases = {
        {"three children centred", 200, 1, {{50}, {50}, {50}}, {50, 50, 50}, {35, 85, 135}},
        {"without flex the spare space stays at the end", 200, 0, {{50}, {50}}, {50, 50}, {10, 60}},
        {"flex 1 and 3 share 100", 100, 0, {{20, 1.0}, {20, 3.0}}, {25, 75}, {10, 35}},
        {"a flex of 0.5 keeps its meaning", 90, 0, {{20, 0.5}, {20, 1.0}}, {30, 60}, {10, 40}},
        {"a child at its maximum leaves the rest to the others", 100, 0, {{20, 1.0, 10}, {20, 1.0}}, {10, 90}, {10, 20}},
        {"shrinkable children give up in proportion", 200, 0, {{100}, {300}}, {50, 150}, {10, 60}},
        {"a child at its minimum leaves the rest to the others", 200, 0, {{100, 0.0, -1, 80}, {300}}, {80, 120}, {10, 90}},
        {"a child that may not shrink keeps its size", 200, 0, {{100, 0.0, -1, -1, false}, {300}}, {100, 100}, {10, 110}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        BOX* box = MakeBox(BOX::HORIZONTAL, c.boxWidth, 40);
        Align(*box, c.align, 0);
        std::vector<COMMON*> children;
        for (const CHILD_SPEC& spec : c.children) {
            COMMON* child = AddChild(*box, spec.naturalW, 10);
            SetChild(*box, child, ATOM_EL_FLEX, Double(spec.flex));
            // The limits are written even when they are -1, so the rows also show that an explicit
            // -1 sets no limit.
            SetChild(*box, child, ATOM_EL_MAX_W, Int(spec.maxW));
            SetChild(*box, child, ATOM_EL_MIN_W, Int(spec.minW));
            SetChild(*box, child, ATOM_EL_CAN_SHRINK, Int(spec.canShrink ? 1 : 0));
            children.push_back(child);
        }
        // The layout runs in this call, so all alignment and child properties have to be set
        // before it, and w and x are read only afterwards.
        box->SyncGraphicNode();
        for (size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(c.widths[i], children[i]->w) << "child " << i;
            EXPECT_EQ(c.xs[i], children[i]->x) << "child " << i;
        }
    }
}

// The absolute child stands between the two others on purpose: if it took space, the last one
// would start at 10 + 50 + 30 = 90 instead of 60.
TEST_F(BoxTest, AbsoluteChildrenKeepTheirPlaceAndTakeNoSpace) {
    BOX* box = MakeBox(BOX::HORIZONTAL, 200, 40);
    Align(*box, 0, 0);
    COMMON* first = AddChild(*box, 50, 10);
    COMMON* absolute = AddChild(*box, 30, 10);
    COMMON* last = AddChild(*box, 50, 10);
    // Position and size differ from what a layout would give, (7, 9) against the box at (10, 20)
    // and a height of 5 against the natural 10, so any move or new measure would be noticed.
    absolute->SetPosition(7, 9);
    absolute->SetSize(30, 5);
    SetChild(*box, absolute, ATOM_EL_POSITION, Narrow("absolute"));
    box->SyncGraphicNode();
    EXPECT_EQ(10, first->x);
    EXPECT_EQ(60, last->x);
    EXPECT_EQ(7, absolute->x);
    EXPECT_EQ(9, absolute->y);
    EXPECT_EQ(30, absolute->w);
    EXPECT_EQ(5, absolute->h);
}

// Reversal and mirroring each swap the order, and together they cancel out. Mirroring counts only
// while the language runs right to left.
TEST_F(BoxTest, ReversedOrMirroredBoxesPlaceTheLastChildFirst) {
    struct CASE {
        const char* name;
        bool reversed;
        bool mirrored;
        bool rightToLeft;
        bool lastFirst;
    };
    const CASE cases[] = {
        {"in order", false, false, false, false},
        {"REVERSED", true, false, false, true},
        {"mirrored in a right-to-left language", false, true, true, true},
        {"mirrored in a left-to-right language", false, true, false, false},
        {"REVERSED and mirrored in a right-to-left language", true, true, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives until the end of the iteration, so the layout and the checks below both run under
        // this direction.
        TEXT_DIRECTION direction(c.rightToLeft);
        BOX* box = MakeBox(BOX::HORIZONTAL, 200, 40);
        Align(*box, 0, 0);
        COMMON* first = AddChild(*box, 50, 10);
        COMMON* second = AddChild(*box, 30, 10);
        box->SetReversed(c.reversed);
        if (c.mirrored) box->SetDisplayBits(COMMON::R2L_INVERT);
        box->SyncGraphicNode();
        // In order, the second child follows the first at 10 + 50 = 60. Swapped, the second stands
        // at 10 and the first at 10 + 30 = 40. Even then the row starts at the box's left edge,
        // and the spare 120 stays behind it.
        EXPECT_EQ(c.lastFirst ? 40 : 10, first->x);
        EXPECT_EQ(c.lastFirst ? 10 : 60, second->x);
    }
}

// The paddings reduce the height, 40 - 5 - 5 = 30, but the stretched child still starts at the
// box's own y of 20, not at 25. Its natural height of 10 plays no part.
TEST_F(BoxTest, AStretchedChildTakesTheInnerHeightFromTheBoxTop) {
    BOX* box = MakeBox(BOX::HORIZONTAL, 200, 40);
    box->SetPadding(BOX::PADDING_TOP, 5);
    box->SetPadding(BOX::PADDING_BOTTOM, 5);
    SIZED_ELEMENT* child = AddChild(*box, 20, 10);
    SetChild(*box, child, ATOM_EL_BOX_ALIGN, Narrow("stretch"));
    box->SyncGraphicNode();
    EXPECT_EQ(30, child->lastWantedH);
    EXPECT_EQ(30, child->h);
    EXPECT_EQ(20, child->y);
}

// The largest ascent sets the common line, and a child with a smaller one is moved down by the
// difference: the large child stays at y 20, the small one goes to 20 + (20 - 10) = 30, and both
// baselines lie at 40.
TEST_F(BoxTest, BaselineChildrenShareTheLargestAscent) {
    BOX* box = MakeBox(BOX::HORIZONTAL, 200, 40);
    Align(*box, 0, 0);
    COMMON* small = AddChild(*box, 20, 15, 10);
    COMMON* large = AddChild(*box, 20, 25, 20);
    box->SyncGraphicNode();
    EXPECT_EQ(20, ReadInt(*box, "BASELINE"));
    EXPECT_EQ(small->y + 10, large->y + 20);
    EXPECT_EQ(20, large->y);
}

TEST_F(BoxTest, TheBaselineOffsetFollowsTheVerticalAlignment) {
    // Paddings 4 over 6 leave 30 of 40; one child 10 high, its baseline
    // at 8, gives a line 10 high with its baseline 8 down.
    BOX* box = MakeBox(BOX::HORIZONTAL, 200, 40);
    box->SetPadding(BOX::PADDING_TOP, 4);
    box->SetPadding(BOX::PADDING_BOTTOM, 6);
    AddChild(*box, 20, 10, 8);
    // BaselineOffset works from the line that measuring found, so the children must be measured
    // first. No full layout is needed, and the alignment can change afterwards without measuring
    // again.
    box->MeasureChildren(-1, -1);
    // The offsets come to 4, 14, 26 and 4. A valign of 1 centres the line's height of 10 in the
    // inner 30, while 2 takes the baseline's 8 off the inner height. A valign of 3 gives the same
    // as 0.
    const struct {
        uint32_t valign;
        int32_t offset;
    } cases[] = {{0, 4}, {1, 4 + (30 - 10) / 2}, {2, 4 + 30 - 8}, {3, 4}};
    for (const auto& c : cases) {
        Align(*box, 0, c.valign);
        EXPECT_EQ(box->BaselineOffset(40), c.offset) << "valign " << c.valign;
    }
    // A height below the paddings aligns within the content's height.
    Align(*box, 0, 2);
    // 5 - 4 - 6 would be negative, so the line's own height of 10 stands in for the inner height
    // and the offset is 6.
    EXPECT_EQ(box->BaselineOffset(5), 4 + 10 - 8);
}

// Along the axis the second child follows the first, 20 + 20 = 40. Across it, each child's
// BOX_ALIGN decides: centred 10 + (100 - 40) / 2 = 40, right 10 + 100 - 60 = 50. The ascent counts
// from the box's top: the last child begins 20 down and adds its full 30.
TEST_F(BoxTest, VerticalBoxesStackTheirChildrenAndAlignThemAcross) {
    BOX* box = MakeBox(BOX::VERTICAL, 100, 200);
    Align(*box, 0, 0);
    COMMON* top = AddChild(*box, 40, 20);
    COMMON* bottom = AddChild(*box, 60, 30);
    SetChild(*box, top, ATOM_EL_BOX_ALIGN, Narrow("center"));
    SetChild(*box, bottom, ATOM_EL_BOX_ALIGN, Narrow("right"));
    box->SyncGraphicNode();
    EXPECT_EQ(20, top->y);
    EXPECT_EQ(40, bottom->y);
    EXPECT_EQ(40, top->x);
    EXPECT_EQ(50, bottom->x);
    // The baseline of a vertical box is its last child's.
    EXPECT_EQ(50, box->GetAscent());
}

TEST_F(BoxTest, TheBoxMeasuresItsContentWithItsPaddings) {
    BOX* box = MakeBox(BOX::HORIZONTAL, 200, 40);
    box->SetPadding(BOX::PADDING_LEFT, 3);
    box->SetPadding(BOX::PADDING_RIGHT, 4);
    box->SetPadding(BOX::PADDING_TOP, 1);
    box->SetPadding(BOX::PADDING_BOTTOM, 2);
    AddChild(*box, 50, 10);
    AddChild(*box, 30, 20);
    // Measure fills five values, so the buffer must not be shorter.
    int16_t result[5];
    box->Measure(result, -1, -1, -1, -1);
    // The width adds up, 3 + 50 + 30 + 4 = 87, while the height takes the tallest child, 1 + 20 +
    // 2 = 23. The 21 is the top padding and the largest ascent, 1 + 20.
    EXPECT_EQ((std::vector<int16_t>{87, 23, 23, 21, -1}), std::vector<int16_t>(result, result + 5));
    // A given width wins over the content, even though 60 is less than the 87 it needs. The last
    // two arguments likewise set width and height when they are not -1.
    box->Measure(result, 60, -1, -1, -1);
    EXPECT_EQ(60, result[0]);
    box->Measure(result, -1, -1, 120, 50);
    EXPECT_EQ(120, result[0]);
    EXPECT_EQ(50, result[1]);
}

// Sets each property of a child's record through the box and reads it back with its type, then
// tries a foreign element and a property that the records do not hold.
TEST_F(BoxTest, ChildPropertiesReadBackWhatWasSet) {
    BOX* box = MakeBox(BOX::HORIZONTAL, 200, 40);
    COMMON* child = AddChild(*box, 20, 10);
    struct CASE {
        uint32_t atom;
        VARIANT value;
        const char* expected;
    };
    // BOX_ALIGN is the exception: setting it succeeds, but reading it answers nil. That it was
    // stored is checked on the record itself after the loop.
    std::vector<CASE> cases = {
        {ATOM_EL_DESIRED_W, Int(11), "int 11"},   {ATOM_EL_DESIRED_H, Int(12), "int 12"},
        {ATOM_EL_MIN_W, Int(13), "int 13"},       {ATOM_EL_MAX_W, Int(14), "int 14"},
        {ATOM_EL_MIN_H, Int(15), "int 15"},       {ATOM_EL_MAX_H, Int(16), "int 16"},
        {ATOM_EL_FLEX, Double(0.5), "double 0.5"}, {ATOM_EL_BOX_ALIGN, Narrow("stretch"), "nil"},
        {ATOM_EL_POSITION, Narrow("absolute"), "text absolute"}, {ATOM_EL_CAN_SHRINK, Int(0), "int 0"},
    };
    // The type is part of the text, so an int 0 cannot pass for nil or for a double. For doubles,
    // std::to_string gives "0.500000", and the first three characters are enough for the value
    // used here.
    auto describe = [](const VARIANT& v) -> std::string {
        switch (v.GetType()) {
        case VT_NIL: return "nil";
        case VT_INT: return "int " + std::to_string(v.GetInt());
        case VT_DOUBLE: return "double " + std::to_string(v.AsDouble()).substr(0, 3);
        case VT_TEXT: return std::string("text ") + v.GetText();
        default: return "other";
        }
    };
    for (CASE& c : cases) {
        EXPECT_TRUE(box->SetChildProperty(child, c.atom, c.value));
        c.value.Clear();
        VARIANT out;
        box->GetChildProperty(child, c.atom, out);
        EXPECT_EQ(c.expected, describe(out)) << "atom " << c.atom;
        out.Clear();
    }
    EXPECT_EQ(4u, box->FindRecord(child)->boxAlign);
    // The position was left absolute by the loop, so this shows that it can be turned back.
    VARIANT staticText = Narrow("static");
    box->SetChildProperty(child, ATOM_EL_POSITION, staticText);
    staticText.Clear();
    VARIANT out;
    box->GetChildProperty(child, ATOM_EL_POSITION, out);
    EXPECT_EQ("text static", describe(out));
    out.Clear();

    // Never adopted by the box, so it has no record: setting and getting both return false, and
    // the result, cleared just before, stays nil.
    SIZED_ELEMENT stranger(layer_, 1, 1);
    VARIANT one = Int(1);
    EXPECT_FALSE(box->SetChildProperty(&stranger, ATOM_EL_MIN_W, one));
    EXPECT_FALSE(box->GetChildProperty(&stranger, ATOM_EL_MIN_W, out));
    EXPECT_EQ(VT_NIL, out.GetType());
    // X is a property of the element, not of the box's record for it, so even a real child gets no
    // answer here.
    EXPECT_FALSE(box->GetChildProperty(child, ATOM_EL_X, out));
    EXPECT_EQ(VT_NIL, out.GetType());
}

TEST_F(BoxTest, TheBoxAnswersItsOrientationPaddingsAndReversal) {
    BOX* vertical = MakeBox(BOX::VERTICAL, 100, 100);
    BOX* horizontal = MakeBox(BOX::HORIZONTAL, 100, 100);
    // The text is copied into a string before Clear, since it belongs to the variant. A result
    // that is not a text gives "?", which matches neither expected name.
    auto orientation = [](BOX& box) {
        VARIANT out;
        box.GetProperty(Atom("ORIENTATION"), out);
        std::string text = out.GetType() == VT_TEXT ? out.GetText() : "?";
        out.Clear();
        return text;
    };
    EXPECT_EQ("vertical", orientation(*vertical));
    EXPECT_EQ("horizontal", orientation(*horizontal));
    horizontal->SetPadding(BOX::PADDING_RIGHT, 6);
    horizontal->SetReversed(true);
    EXPECT_EQ(6, ReadInt(*horizontal, "PADDINGRIGHT"));
    EXPECT_EQ(0, ReadInt(*horizontal, "PADDINGLEFT"));
    EXPECT_EQ(1, ReadInt(*horizontal, "REVERSED"));
    EXPECT_STREQ("BOX", vertical->GetClassName());
}

// Two separate triggers are checked, a changed child record and a changed size. The marks are
// cleared before each, or the one left by the earlier step would make the next check pass by
// itself.
TEST_F(BoxTest, AChangedRecordOrSizeAsksForALayout) {
    BOX* box = MakeBox(BOX::HORIZONTAL, 100, 40);
    COMMON* child = AddChild(*box, 20, 10);
    box->SyncGraphicNode();
    box->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    // The child's marks are cleared too, so that nothing left over from adding it can count when
    // the box is asked.
    child->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    EXPECT_FALSE(box->NeedsLayout());
    SetChild(*box, child, ATOM_EL_FLEX, Double(2.0));
    EXPECT_TRUE(box->NeedsLayout());
    box->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    box->SetSize(150, 40);
    EXPECT_TRUE(box->NeedsLayout());
}

// Runs a box method with the arguments (taken over by the call's stack);
// the results it appended.
std::vector<std::string> CallBox(BOX& box, uint32_t method, std::vector<VARIANT> arguments, int32_t* count) {
    VARIANT_ARRAY stack;
    for (VARIANT& argument : arguments) {
        // The stack gets its own copy and the caller's argument is cleared at once, so a test must
        // build its arguments anew for every call.
        stack.AddCopy(argument);
        argument.Clear();
    }
    // The frame begins at index 0 and covers the arguments alone. Whatever the method appends lies
    // behind them.
    CALL_ARGS frame(&stack, 0, stack.GetCount(), -1);
    *count = box.CallMethod(method, frame);
    std::vector<std::string> results;
    // Starting at frame.count skips the arguments. Starting at 0 would report them as results.
    for (int32_t i = frame.count; i < stack.GetCount(); ++i) {
        const VARIANT& v = stack[i];
        results.push_back(v.GetType() == VT_NIL    ? "nil"
                          : v.GetType() == VT_TEXT ? v.GetText()
                                                   : "type " + std::to_string(v.GetType()));
    }
    return results;
}

// The full name has to stand at the start of the text, in any case: "verticalxyz" matches, "vert"
// is too short. A text that matches neither name leaves the orientation alone, yet SetProperty
// still returns true.
TEST_F(BoxTest, OrientationTextsMatchByPrefixInAnyCase) {
    struct CASE {
        const char* text;
        int32_t from;
        int32_t expected;
    };
    // Where a text should match, the box starts with the other orientation, so that the change can
    // be seen.
    const CASE cases[] = {
        {"vertical", BOX::HORIZONTAL, BOX::VERTICAL},      {"verticalxyz", BOX::HORIZONTAL, BOX::VERTICAL},
        {"VERTICAL", BOX::HORIZONTAL, BOX::VERTICAL},      {"Horizontal", BOX::VERTICAL, BOX::HORIZONTAL},
        {"diagonal", BOX::VERTICAL, BOX::VERTICAL},        {"vert", BOX::HORIZONTAL, BOX::HORIZONTAL},
        {"", BOX::VERTICAL, BOX::VERTICAL},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        BOX* box = MakeBox(c.from, 100, 40);
        // Making and sizing the box may already have marked it. Without this, the check below
        // could not tell whether the new orientation asked for the layout.
        box->ClearStateBits(COMMON::LAYOUT_DIRTY);
        VARIANT text = Narrow(c.text);
        EXPECT_TRUE(box->SetProperty(Atom("ORIENTATION"), text));
        text.Clear();
        EXPECT_EQ(c.expected, box->GetOrientation());
        EXPECT_EQ(c.expected != c.from, (box->GetState() & COMMON::LAYOUT_DIRTY) != 0);
    }
    // Only narrow text names an orientation.
    BOX* box = MakeBox(BOX::HORIZONTAL, 100, 40);
    VARIANT number = Int(1);
    box->SetProperty(Atom("ORIENTATION"), number);
    EXPECT_EQ(BOX::HORIZONTAL, box->GetOrientation());
}

// All rows act on the same box, so their order matters: the second PADDINGLEFT of 5 changes
// nothing only because the first one set it.
TEST_F(BoxTest, PaddingsAndReversalMarkTheLayoutOnlyWhenTheyChange) {
    struct CASE {
        const char* name;
        VARIANT value;
        bool changes;
    };
    BOX* box = MakeBox(BOX::HORIZONTAL, 100, 40);
    std::vector<CASE> cases;
    cases.push_back({"PADDINGLEFT", Int(5), true});
    cases.push_back({"PADDINGLEFT", Int(5), false});
    // A text holding a number is converted, so this gives 7. "wide" below holds none and counts as
    // 0, which the bottom padding already is, so no layout is asked for.
    cases.push_back({"PADDINGTOP", Narrow("7"), true});
    cases.push_back({"PADDINGRIGHT", Int(3), true});
    cases.push_back({"PADDINGBOTTOM", Int(0), false});
    cases.push_back({"PADDINGBOTTOM", Narrow("wide"), false});
    cases.push_back({"REVERSED", Int(1), true});
    cases.push_back({"REVERSED", Int(1), false});
    cases.push_back({"REVERSED", Int(0), true});
    for (CASE& c : cases) {
        SCOPED_TRACE(c.name);
        box->ClearStateBits(COMMON::LAYOUT_DIRTY);
        EXPECT_TRUE(box->SetProperty(Atom(c.name), c.value));
        c.value.Clear();
        EXPECT_EQ(c.changes, (box->GetState() & COMMON::LAYOUT_DIRTY) != 0);
    }
    EXPECT_EQ(5, box->GetPadding(BOX::PADDING_LEFT));
    EXPECT_EQ(7, box->GetPadding(BOX::PADDING_TOP));
    EXPECT_EQ(3, box->GetPadding(BOX::PADDING_RIGHT));
    EXPECT_EQ(0, box->GetPadding(BOX::PADDING_BOTTOM));
    EXPECT_FALSE(box->IsReversed());
}

// The method needs three arguments, an object, an atom and a value. With fewer or with wrong types
// it does nothing. It never returns a result, whatever it was given.
TEST_F(BoxTest, SetChildPropertyNeedsAChildAPropertyAndAValue) {
    BOX* box = MakeBox(BOX::HORIZONTAL, 100, 40);
    COMMON* child = AddChild(*box, 20, 10);
    // A live element of the same layer but not of the box, so it passes as an object and fails
    // only when its record is looked up.
    SIZED_ELEMENT* stranger = new SIZED_ELEMENT(layer_, 1, 1);
    layer_->AddChild(stranger);
    struct CASE {
        const char* what;
        std::vector<VARIANT> arguments;
        bool marksLayout;
        int32_t minW;
    };
    std::vector<CASE> cases;
    cases.push_back({"two arguments", {Object(child), AtomValue(ATOM_EL_MIN_W)}, false, -1});
    cases.push_back({"a first argument that is no object", {Int(1), AtomValue(ATOM_EL_MIN_W), Int(9)}, false, -1});
    cases.push_back({"a second argument that is no atom", {Object(child), Narrow("MIN_W"), Int(9)}, false, -1});
    // The layout is marked although no record changes: the mark depends on the arguments' types,
    // not on finding the child.
    cases.push_back({"a child not in the box", {Object(stranger), AtomValue(ATOM_EL_MIN_W), Int(9)}, true, -1});
    // Has to stay the last row. The rows share one child, and those before it expect a minimum
    // still at -1.
    cases.push_back({"a child of the box", {Object(child), AtomValue(ATOM_EL_MIN_W), Int(9)}, true, 9});
    for (CASE& c : cases) {
        SCOPED_TRACE(c.what);
        box->ClearStateBits(COMMON::LAYOUT_DIRTY);
        int32_t count = -1;
        EXPECT_TRUE(CallBox(*box, ATOM_EL_SET_CHILD_PROPERTY, std::move(c.arguments), &count).empty());
        EXPECT_EQ(0, count);
        EXPECT_EQ(c.marksLayout, (box->GetState() & COMMON::LAYOUT_DIRTY) != 0);
        EXPECT_EQ(c.minW, box->FindRecord(child)->minW);
    }
    // Asking for a foreign child must not create a record for it.
    EXPECT_EQ(nullptr, box->FindRecord(stranger));

    // A weight beyond 32 bits is kept.
    VARIANT big;
    // 5000000000 is above 2^32 = 4294967296, so passing through 32 bits would leave 705032704. A
    // double holds it exactly, which allows the plain comparison below.
    big.SetInt64(int64_t(5000000000));
    int32_t count = -1;
    CallBox(*box, ATOM_EL_SET_CHILD_PROPERTY, {Object(child), AtomValue(ATOM_EL_FLEX), big}, &count);
    EXPECT_EQ(5000000000.0, box->FindRecord(child)->flex);
}

// Exactly two arguments give one result, and any other number gives none. A nil is still a result
// and counts as one, so an unknown child or property differs from a wrong call.
TEST_F(BoxTest, GetChildPropertyAnswersOneValueForTwoArguments) {
    BOX* box = MakeBox(BOX::HORIZONTAL, 100, 40);
    COMMON* child = AddChild(*box, 20, 10);
    COMMON* absolute = AddChild(*box, 20, 10);
    VARIANT text = Narrow("absolute");
    box->SetChildProperty(absolute, ATOM_EL_POSITION, text);
    text.Clear();
    SIZED_ELEMENT* stranger = new SIZED_ELEMENT(layer_, 1, 1);
    layer_->AddChild(stranger);
    struct CASE {
        const char* what;
        std::vector<VARIANT> arguments;
        std::vector<std::string> results;
    };
    std::vector<CASE> cases;
    cases.push_back({"a static child", {Object(child), AtomValue(ATOM_EL_POSITION)}, {"static"}});
    cases.push_back({"an absolute child", {Object(absolute), AtomValue(ATOM_EL_POSITION)}, {"absolute"}});
    cases.push_back({"a child not in the box", {Object(stranger), AtomValue(ATOM_EL_POSITION)}, {"nil"}});
    cases.push_back({"a property of no record", {Object(child), AtomValue(ATOM_EL_X)}, {"nil"}});
    cases.push_back({"three arguments", {Object(child), AtomValue(ATOM_EL_POSITION), Int(1)}, {}});
    cases.push_back({"one argument", {Object(child)}, {}});
    for (CASE& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t count = -1;
        EXPECT_EQ(c.results, CallBox(*box, ATOM_EL_GET_CHILD_PROPERTY, std::move(c.arguments), &count));
        // The count the method returns must agree with what it really left on the stack.
        EXPECT_EQ(int32_t(c.results.size()), count);
    }
}

// Here the properties are set on the child, not on the box. They must end up in the record that
// the parent box keeps, and be read back from there through the child.
TEST_F(BoxTest, AChildsOwnLayoutPropertiesReachItsBox) {
    BOX* box = MakeBox(BOX::HORIZONTAL, 100, 40);
    COMMON* child = AddChild(*box, 20, 10);
    // An int is accepted as a weight and kept as a double.
    VARIANT flex = Int(2);
    child->SetProperty(ATOM_EL_FLEX, flex);
    EXPECT_EQ(2.0, box->FindRecord(child)->flex);
    VARIANT position = Narrow("absolute");
    child->SetProperty(ATOM_EL_POSITION, position);
    position.Clear();
    EXPECT_EQ(BOX_CHILD::ABSOLUTE, box->FindRecord(child)->position);
    VARIANT out;
    ASSERT_TRUE(child->GetProperty(ATOM_EL_POSITION, out));
    // An ASSERT, because reading the text below makes sense only if the variant holds one.
    ASSERT_EQ(VT_TEXT, out.GetType());
    EXPECT_STREQ("absolute", out.GetText());
    out.Clear();
}

// --- The property table ---

// The property read back as text: an int in decimal, a text as it is.
std::string ReadBack(BOX& box, const char* name) {
    // A property that nobody answers gives "(none)" and a value of another type gives "?", so the
    // two failures can be told apart in a test's output.
    VARIANT out;
    if (!box.GetProperty(Atom(name), out)) return "(none)";
    std::string text = out.GetType() == VT_INT ? std::to_string(out.GetInt()) : out.GetType() == VT_TEXT ? out.GetText() : "?";
    out.Clear();
    return text;
}

// Checks the table itself first, then each row on a box of its own. An added property makes this
// test fail until it is in the list of names and, if it can be set, has a row here.
TEST_F(BoxTest, EveryPropertyOfTheTableTakesItsValueAndReadsItBack) {
    struct CASE {
        const char* name;
        // A function instead of a value, so each row makes its variant only when it is used, and
        // it is cleared right after.
        VARIANT (*value)();
        const char* read;   // the property read afterwards
    };
    // Paddings are held between 0 and 32767, the largest 16-bit signed value: -5 gives 0 and 70000
    // gives 32767.
    const CASE cases[] = {
        {"ORIENTATION", [] { return Narrow("Vertical-ish"); }, "vertical"},
        {"ORIENTATION", [] { return Int(0); }, "horizontal"},       // not a text: left
        {"ORIENTATION", [] { return Narrow("diagonal"); }, "horizontal"},
        {"PADDINGLEFT", [] { return Int(3); }, "3"},
        {"PADDINGTOP", [] { return Int(4); }, "4"},
        {"PADDINGRIGHT", [] { return Int(-5); }, "0"},             // held at 0
        {"PADDINGBOTTOM", [] { return Int(70000); }, "32767"},
        {"PADDINGBOTTOM", [] { return VARIANT(); }, "0"},           // no number: 0
        {"REVERSED", [] { return Int(1); }, "1"},
        {"REVERSED", [] { return Int(0); }, "0"},
    };
    const PROPERTY_TABLE<BOX>& table = BOX::Properties();
    std::vector<std::string> names;
    for (size_t i = 0; i < table.GetCount(); ++i) {
        const PROPERTY<BOX>& entry = table.At(i);
        names.emplace_back(entry.name);
        // Compares addresses, not contents: looking up the name's atom must lead to this very
        // entry, which a second entry of the same name would break.
        EXPECT_EQ(&entry, table.Find(Atom(entry.name))) << entry.name;
        // An entry without a setter needs no row. BASELINE has none here, so it passes only as
        // long as it cannot be set.
        const bool covered = entry.set == nullptr ||
                             std::any_of(std::begin(cases), std::end(cases),
                                         [&](const CASE& c) { return std::strcmp(c.name, entry.name) == 0; });
        EXPECT_TRUE(covered) << entry.name;
        EXPECT_NE(nullptr, entry.get) << entry.name;
    }
    // The order is compared as well, so moving an entry in the table also means changing this
    // list.
    const std::vector<std::string> expected = {"ORIENTATION", "PADDINGLEFT",   "PADDINGTOP", "PADDINGRIGHT",
                                               "PADDINGBOTTOM", "BASELINE",    "REVERSED"};
    EXPECT_EQ(expected, names);
    // The fixed atom constants must be the same atoms that the names give, or code using one would
    // miss properties found by the other.
    EXPECT_EQ(ATOM_TX_PADDINGLEFT, Atom("PADDINGLEFT"));
    EXPECT_EQ(ATOM_TX_PADDINGRIGHT, Atom("PADDINGRIGHT"));

    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh box for every row: the texts that must be ignored expect the horizontal it
        // starts with, not the vertical set by the first row.
        BOX* box = MakeBox(BOX::HORIZONTAL, 100, 40);
        VARIANT value = c.value();
        EXPECT_TRUE(box->SetProperty(Atom(c.name), value));
        value.Clear();
        EXPECT_EQ(c.read, ReadBack(*box, c.name));
    }
    // BASELINE only reads: none before the first layout.
    EXPECT_EQ("-1", ReadBack(*MakeBox(BOX::HORIZONTAL, 100, 40), "BASELINE"));
}

// The base's answer is not written down but asked for: a second, equal box gets the same call
// straight on COMMON, and both must agree.
TEST_F(BoxTest, NamesTheTableDoesNotWriteGoToTheElementBase) {
    for (const char* name : {"BASELINE", "X", "BOX_TEST_UNKNOWN"}) {
        SCOPED_TRACE(name);
        BOX* box = MakeBox(BOX::HORIZONTAL, 100, 40);
        BOX* base = MakeBox(BOX::HORIZONTAL, 100, 40);
        VARIANT value = Int(30);
        // The qualified name skips the box's own override. Two boxes are used so that one write
        // cannot influence the other's result.
        EXPECT_EQ(base->COMMON::SetProperty(Atom(name), value), box->SetProperty(Atom(name), value));
        value.Clear();
        // Reading BASELINE is left out because the box answers it from its own table. Only writing
        // it falls through to the base.
        if (std::strcmp(name, "BASELINE") != 0) {
            VARIANT fromBox;
            VARIANT fromBase;
            EXPECT_EQ(base->COMMON::GetProperty(Atom(name), fromBase), box->GetProperty(Atom(name), fromBox));
            EXPECT_EQ(fromBase.GetType(), fromBox.GetType());
            fromBox.Clear();
            fromBase.Clear();
        }
    }
}

}  // namespace box_test
