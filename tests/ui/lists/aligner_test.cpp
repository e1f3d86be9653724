// The aligner: its row of controls with gaps, aligned in its width and
// mirrored for right-to-left languages, the sharing of its width among
// controls of natural width, and the direction-distance aligner.
#include "ui/lists/containers/aligner.h"

#include "tests/ui/lists/container_test_support.h"
#include "graphics/gui.h"
#include "basic/variant_array.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"
#include "tests/ui/support/test_values.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace aligner_test {

using namespace container_test;

// An aligner at (10, 20), 300 wide, in a shown layer.
class AlignerTest : public ::testing::Test {
protected:
    void SetUp() override { layer_ = MakeLayer(800, 600); }
    // The layer holds the aligners and controls added to it, so the tests release none of them
    // themselves.
    void TearDown() override { layer_->Release(); }

    // The aligner's x of 10 is part of the positions expected below: a row aligned left starts at
    // 10, and one of the default width ends at 310.
    template <typename T = ALIGNER>
    T* MakeAligner(int32_t width = 300) {
        auto* aligner = new T(layer_);
        aligner->SetPosition(10, 20);
        aligner->SetSize(width, 30);
        layer_->AddChild(aligner);
        return aligner;
    }
    // ownWidth -1: the control takes its natural width.
    COMMON* AddControl(ALIGNER& aligner, int32_t naturalW, int32_t ownWidth) {
        auto* control = new SIZED_ELEMENT(layer_, naturalW, 10);
        // Set before the control joins, so that the aligner already sees the width when it decides
        // whether it still distributes.
        control->w = int16_t(ownWidth);
        Adopt(*layer_, aligner, *control);
        return control;
    }
    // Lists x in the order of the controls, not from left to right, so a reversed row shows up as
    // falling numbers, such as {70, 10}.
    static std::vector<int32_t> Xs(const ALIGNER& aligner) {
        std::vector<int32_t> xs;
        for (int32_t i = 0; i < aligner.GetControlCount(); ++i) xs.push_back(aligner.GetControl(i)->x);
        return xs;
    }
    // Clears the value once it is handed on, so a test can pass a temporary without keeping it to
    // free later.
    static void Pad(ALIGNER& aligner, VARIANT value) {
        aligner.SetPadding(value);
        value.Clear();
    }

    KVUI_LAYER* layer_ = nullptr;
};

// The row is 40 + 60 + 50 plus two gaps of 10, which makes 170. Half of the 130 left over is 65,
// so the row starts at 10 + 65 = 75, and the next controls follow at 75 + 40 + 10 = 125 and 125 +
// 60 + 10 = 195.
TEST_F(AlignerTest, ACentredRowOfControlsWithGaps) {
    ALIGNER* aligner = MakeAligner();
    AddControl(*aligner, 0, 40);
    AddControl(*aligner, 0, 60);
    AddControl(*aligner, 0, 50);
    Pad(*aligner, Int(10));
    aligner->SetAlignment(1);
    EXPECT_FALSE(aligner->IsDistributing());
    // The row is measured from where the controls stand: the second frame
    // sees them in one row.
    aligner->SyncGraphicNode();
    aligner->SyncGraphicNode();
    EXPECT_EQ(170, aligner->GetRowWidth());
    EXPECT_EQ((std::vector<int32_t>{75, 125, 195}), Xs(*aligner));
    // A further frame must leave a settled row alone; measuring it again may not make it drift.
    aligner->SyncGraphicNode();
    EXPECT_EQ((std::vector<int32_t>{75, 125, 195}), Xs(*aligner));
}

// The natural widths 80 and 120 add up to 200 but have 100 to share, so each control gets half of
// its own: 40 and 60. Together they fill the aligner, and the second starts at 10 + 40 = 50.
TEST_F(AlignerTest, ControlsOfNaturalWidthShareATooNarrowWidth) {
    ALIGNER* aligner = MakeAligner(100);
    COMMON* first = AddControl(*aligner, 80, -1);
    COMMON* second = AddControl(*aligner, 120, -1);
    // Needed even for a left row: without an alignment the aligner leaves its controls where they
    // stand.
    aligner->SetAlignment(0);
    ASSERT_TRUE(aligner->IsDistributing());
    aligner->SyncGraphicNode();
    EXPECT_EQ(40, first->w);
    EXPECT_EQ(60, second->w);
    EXPECT_EQ((std::vector<int32_t>{10, 50}), Xs(*aligner));
    EXPECT_EQ(100, aligner->GetRowWidth());
}

TEST_F(AlignerTest, PaddingListsGiveTheGapsAndTheLastRepeats) {
    ALIGNER* aligner = MakeAligner();
    for (int i = 0; i < 4; ++i) AddControl(*aligner, 0, 20);
    // Four controls have three gaps but the list names two, so the last number serves again. With
    // widths of 20 the row runs 10, 10 + 20 + 5 = 35, 35 + 20 + 10 = 65 and 65 + 20 + 10 = 95.
    Pad(*aligner, Numbers({5, 10}));
    EXPECT_EQ((std::vector<int32_t>{5, 10, 10}),
              (std::vector<int32_t>{aligner->GapAfter(0), aligner->GapAfter(1), aligner->GapAfter(2)}));
    aligner->SetAlignment(0);
    // One frame is enough here, because the start of a left row does not depend on the measured
    // width.
    aligner->SyncGraphicNode();
    EXPECT_EQ((std::vector<int32_t>{10, 35, 65, 95}), Xs(*aligner));
    // A double-size display doubles the gaps given.
    SetUiDoubleSize(true);
    // The doubling happens when the padding is set. The display is back to single size before the
    // gaps are read, and they still hold 20.
    Pad(*aligner, Int(10));
    SetUiDoubleSize(false);
    EXPECT_EQ(std::vector<int32_t>{20}, aligner->GetGaps());
}

// The first control stands at 3, left of the aligner's own x of 10, and even that is not
// corrected.
TEST_F(AlignerTest, WithoutAlignNothingMoves) {
    ALIGNER* aligner = MakeAligner();
    COMMON* first = AddControl(*aligner, 0, 40);
    COMMON* second = AddControl(*aligner, 0, 40);
    first->SetPosition(3, 4);
    second->SetPosition(100, 5);
    aligner->SyncGraphicNode();
    EXPECT_EQ((std::vector<int32_t>{3, 100}), Xs(*aligner));
    EXPECT_FALSE(aligner->IsAlignGiven());
}

TEST_F(AlignerTest, RightToLeftLanguagesMirrorTheRow) {
    struct CASE {
        const char* name;
        bool rightToLeft;
        int32_t align;
        bool leftToRight;
        bool invert;
        std::vector<int32_t> xs;
    };
    // The two controls make a row 100 wide. On the left it starts at 10, on the right at 10 + 300
    // - 100 = 210. Inverted, the second control comes first at 10 and the first follows at 10 + 60
    // = 70.
    const CASE cases[] = {
        {"left in a left-to-right language", false, 0, false, false, {10, 50}},
        {"left becomes right", true, 0, false, false, {210, 250}},
        {"L2R keeps left", true, 0, true, false, {10, 50}},
        {"right stays right", true, 2, false, false, {210, 250}},
        {"R2L_INVERT turns right into left and the order round", true, 2, false, true, {70, 10}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of the aligner, so that the setters and both frames run under the
        // language of the case.
        TEXT_DIRECTION direction(c.rightToLeft);
        ALIGNER* aligner = MakeAligner();
        AddControl(*aligner, 0, 40);
        AddControl(*aligner, 0, 60);
        aligner->SetLeftToRight(c.leftToRight);
        aligner->SetInvertForRightToLeft(c.invert);
        aligner->SetAlignment(c.align);
        aligner->SyncGraphicNode();
        aligner->SyncGraphicNode();
        EXPECT_EQ(c.xs, Xs(*aligner));
    }
}

// The request is dropped, not kept for later: the aligner reports no inversion straight after the
// call.
TEST_F(AlignerTest, InvertingIsKeptOnlyForRightToLeftLanguages) {
    TEXT_DIRECTION direction(false);
    ALIGNER* aligner = MakeAligner();
    aligner->SetInvertForRightToLeft(true);
    EXPECT_FALSE(aligner->IsInvertedForRightToLeft());
}

// An empty aligner distributes, and controls of natural width do not change that. The first
// control with a width of its own ends it. SetControls replaces the whole list and decides anew,
// so distributing can also come back.
TEST_F(AlignerTest, NewAlignersDistributeUntilAControlHasItsOwnWidth) {
    ALIGNER* aligner = MakeAligner();
    DIRDISTALIGNER* directional = MakeAligner<DIRDISTALIGNER>();
    EXPECT_TRUE(aligner->IsDistributing());
    EXPECT_TRUE(directional->IsDistributing());
    AddControl(*aligner, 30, -1);
    EXPECT_TRUE(aligner->IsDistributing());
    COMMON* sized = AddControl(*aligner, 0, 30);
    EXPECT_FALSE(aligner->IsDistributing());
    aligner->SetControls({sized});
    EXPECT_FALSE(aligner->IsDistributing());
    EXPECT_EQ(1, aligner->GetControlCount());
    // No width is set on this one, and it counts as a control of natural width.
    COMMON* natural = new SIZED_ELEMENT(layer_, 10, 10);
    layer_->AddChild(natural);
    aligner->SetControls({natural});
    EXPECT_TRUE(aligner->IsDistributing());
    // The derived aligner answers to the class name of its base.
    EXPECT_STREQ("ALIGNER", directional->GetClassName());
    EXPECT_TRUE(aligner->IsArranger());
    EXPECT_EQ(0u, aligner->GetDisplay() & COMMON::USEFOCUS);
}

TEST_F(AlignerTest, EveryFrameMarksTheAlignerDirty) {
    ALIGNER* aligner = MakeAligner();
    // Cleared first, since a bit left over from the set-up would let the check pass without
    // Animate doing anything.
    aligner->ClearStateBits(COMMON::DIRTY);
    aligner->Animate(1);
    EXPECT_NE(0u, aligner->GetState() & COMMON::DIRTY);
}

TEST_F(AlignerTest, TheDirectionDistanceAlignerPutsItsSecondControlAfterTheFirst) {
    DIRDISTALIGNER* two = MakeAligner<DIRDISTALIGNER>();
    COMMON* first = AddControl(*two, 0, 40);
    COMMON* second = AddControl(*two, 0, 20);
    first->SetPosition(10, 0);
    Pad(*two, Int(6));
    two->SyncGraphicNode();
    // The first control's x of 10, its width of 40 and the gap of 6 give 56. No alignment was
    // given, so this placement does not depend on one.
    EXPECT_EQ(56, second->x);

    DIRDISTALIGNER* three = MakeAligner<DIRDISTALIGNER>();
    // With three controls nothing is moved, not even with an alignment set: they keep the
    // positions 0, 1 and 2 given here.
    for (int i = 0; i < 3; ++i) AddControl(*three, 0, 20)->SetPosition(i, 0);
    three->SetAlignment(1);
    three->SyncGraphicNode();
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Xs(*three));
}

// A list of the elements, with a number between the first two.
VARIANT ControlList(const std::vector<COMMON*>& elements) {
    VARIANT_ARRAY items;
    for (size_t i = 0; i < elements.size(); ++i) {
        items.AddObject(elements[i]);
        // For two elements the list becomes first, 5, second, so a reader that stopped at the
        // number would miss the second element.
        if (i == 0) items.PushInt(5);
    }
    return ui_test::List(items);
}

TEST_F(AlignerTest, ControlTakesElementsAndSkipsTheRest) {
    ALIGNER* aligner = MakeAligner();
    COMMON* sized = AddControl(*aligner, 0, 30);
    ASSERT_FALSE(aligner->IsDistributing());
    auto* a = new SIZED_ELEMENT(layer_, 10, 10);
    auto* b = new SIZED_ELEMENT(layer_, 20, 10);
    layer_->AddChild(a);
    layer_->AddChild(b);

    // The list replaces the control the aligner had, so the count is 2: the old one is gone and
    // the number between the elements is passed over.
    VARIANT list = ControlList({a, b});
    EXPECT_TRUE(aligner->SetProperty(Atom("CONTROL"), list));
    list.Clear();
    ASSERT_EQ(2, aligner->GetControlCount());
    EXPECT_EQ(a, aligner->GetControl(0));
    EXPECT_EQ(b, aligner->GetControl(1));
    EXPECT_TRUE(aligner->IsDistributing());
    // An element with its own width joins and ends the fitting.
    aligner->OnChildAdded(sized);
    EXPECT_EQ(3, aligner->GetControlCount());
    EXPECT_FALSE(aligner->IsDistributing());

    VARIANT one;
    // An element on its own is taken like a list of one.
    one.SetObject(b);
    aligner->SetProperty(Atom("CONTROL"), one);
    one.Clear();
    ASSERT_EQ(1, aligner->GetControlCount());
    EXPECT_EQ(b, aligner->GetControl(0));
    EXPECT_TRUE(aligner->IsDistributing());

    // A value without any element is not ignored: it leaves the aligner with no controls.
    VARIANT number = Int(7);
    aligner->SetProperty(Atom("CONTROL"), number);
    EXPECT_EQ(0, aligner->GetControlCount());
}

TEST_F(AlignerTest, PaddingGivesTheGapsInDisplayPixels) {
    struct CASE {
        bool doubled;
        std::vector<double> numbers;   // one number: a single int
        std::vector<int32_t> gaps;
    };
    const CASE cases[] = {
        {false, {3, 4}, {3, 4}}, {true, {3, 4}, {6, 8}}, {false, {5}, {5}}, {true, {5}, {10}},
    };
    for (const CASE& c : cases) {
        SetUiDoubleSize(c.doubled);
        ALIGNER* aligner = MakeAligner();
        // A case with one number sends a plain int and the others a list, so both forms of the
        // property are covered.
        VARIANT value = c.numbers.size() == 1 ? Int(int32_t(c.numbers[0])) : Numbers(c.numbers);
        EXPECT_TRUE(aligner->SetProperty(ATOM_TX_PADDING, value));
        value.Clear();
        EXPECT_EQ(c.gaps, aligner->GetGaps()) << (c.doubled ? "doubled" : "single");
    }
    // The display size is shared by all tests, so it is put back for those that follow.
    SetUiDoubleSize(false);
}

TEST_F(AlignerTest, DescriptionPropertiesAlignAndMirrorTheRow) {
    struct CASE {
        const char* name;
        bool rightToLeft;
        const char* align;
        bool leftToRight;
        bool invert;
        bool inverted;
        std::vector<int32_t> xs;
    };
    // The row is 100 wide in 300. Centred it starts at 10 + 200 / 2 = 110, on the right at 10 +
    // 200 = 210. In the last case the inversion is dropped, so the row stays on the right in its
    // normal order.
    const CASE cases[] = {
        {"centre", false, "center", false, false, false, {110, 150}},
        {"right to left: left becomes right", true, "left", false, false, false, {210, 250}},
        {"L2R keeps left", true, "left", true, false, false, {10, 50}},
        {"R2L_INVERT reverses the row", true, "right", false, true, true, {70, 10}},
        {"R2L_INVERT is dropped in a left-to-right language", false, "right", false, true, false, {210, 250}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TEXT_DIRECTION direction(c.rightToLeft);
        ALIGNER* aligner = MakeAligner();
        AddControl(*aligner, 0, 40);
        AddControl(*aligner, 0, 60);
        VARIANT l2r = Int(c.leftToRight ? 1 : 0);
        aligner->SetProperty(ATOM_TX_L2R, l2r);
        // Cleared between the two properties, so the check below shows whether R2L_INVERT itself
        // marked the aligner: it does so just when the inversion is kept.
        aligner->ClearStateBits(COMMON::DIRTY);
        VARIANT invert = Int(c.invert ? 1 : 0);
        EXPECT_TRUE(aligner->SetProperty(ATOM_EL_R2L_INVERT, invert));
        EXPECT_EQ(c.inverted, aligner->IsInvertedForRightToLeft());
        EXPECT_EQ(c.inverted, (aligner->GetState() & COMMON::DIRTY) != 0);
        EXPECT_FALSE(aligner->IsAlignGiven());
        VARIANT align = Narrow(c.align);
        EXPECT_TRUE(aligner->SetProperty(ATOM_EL_ALIGN, align));
        align.Clear();
        EXPECT_TRUE(aligner->IsAlignGiven());
        EXPECT_NE(0u, aligner->GetState() & COMMON::DIRTY);
        aligner->SyncGraphicNode();
        aligner->SyncGraphicNode();
        EXPECT_EQ(c.xs, Xs(*aligner));
    }
    // The vertical alignment is stored in the state bits, with bottom as 2, but does not count as
    // an alignment of the row.
    ALIGNER* aligner = MakeAligner();
    VARIANT bottom = Narrow("bottom");
    aligner->SetProperty(ATOM_EL_VALIGN, bottom);
    bottom.Clear();
    EXPECT_EQ(2u, (aligner->GetState() & COMMON::VALIGN_MASK) >> COMMON::VALIGN_SHIFT);
    EXPECT_FALSE(aligner->IsAlignGiven());
}

// --- The property table ---

void SetNamed(ALIGNER& aligner, const char* name, VARIANT value) {
    EXPECT_TRUE(aligner.SetProperty(Atom(name), value));
    value.Clear();
}

TEST_F(AlignerTest, EveryPropertyOfTheTableIsTakenAndActs) {
    struct CASE {
        const char* name;
        uint32_t fixedId;   // 0: none
        // Sets the property on an aligner with two controls in a
        // right-to-left language (spare: an element outside it) and
        // answers what it changed.
        std::vector<int32_t> (*act)(ALIGNER& aligner, COMMON* spare);
        std::vector<int32_t> expected;
    };
    // The entries must stand in the order of the property table, because the loop compares them
    // index by index. A property added to the table needs an entry at the same place.
    const CASE cases[] = {
        // Left stays left instead of becoming right.
        {"L2R", ATOM_TX_L2R,
         [](ALIGNER& a, COMMON*) {
             // The alignment comes first on purpose: L2R still takes effect when it is set later,
             // as long as that is before the next frame.
             a.SetAlignment(0);
             SetNamed(a, "L2R", Int(1));
             a.SyncGraphicNode();
             return Xs(a);
         },
         {10, 50}},
        {"R2L_INVERT", ATOM_EL_R2L_INVERT,
         [](ALIGNER& a, COMMON*) {
             SetNamed(a, "R2L_INVERT", Int(1));
             return std::vector<int32_t>{a.IsInvertedForRightToLeft()};
         },
         {1}},
        {"ALIGN", ATOM_EL_ALIGN,
         [](ALIGNER& a, COMMON*) {
             SetNamed(a, "ALIGN", Narrow("right"));
             return std::vector<int32_t>{a.IsAlignGiven(),
                                         int32_t((a.GetState() & COMMON::ALIGN_MASK) >> COMMON::ALIGN_SHIFT)};
         },
         {1, 2}},
        {"VALIGN", ATOM_EL_VALIGN,
         [](ALIGNER& a, COMMON*) {
             SetNamed(a, "VALIGN", Narrow("center"));
             return std::vector<int32_t>{a.IsAlignGiven(),
                                         int32_t((a.GetState() & COMMON::VALIGN_MASK) >> COMMON::VALIGN_SHIFT)};
         },
         {0, 1}},
        {"PADDING", ATOM_TX_PADDING,
         [](ALIGNER& a, COMMON*) {
             SetNamed(a, "PADDING", Numbers({5, 10}));
             return a.GetGaps();
         },
         {5, 10}},
        // The controls become the element given.
        {"CONTROL", 0,
         [](ALIGNER& a, COMMON* spare) {
             // Both sized controls are replaced by one of natural width, which also brings the
             // distributing back.
             SetNamed(a, "CONTROL", ui_test::Object(spare));
             return std::vector<int32_t>{a.GetControlCount(), a.GetControl(0) == spare, a.IsDistributing()};
         },
         {1, 1, 1}},
    };
    const PROPERTY_TABLE<ALIGNER>& table = ALIGNER::Properties();
    // Stops the test on a mismatch, since the loop runs to the table's count and would read past
    // the end of the cases.
    ASSERT_EQ(std::size(cases), table.GetCount());
    TEXT_DIRECTION direction(true);
    for (size_t i = 0; i < table.GetCount(); ++i) {
        const CASE& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, table.At(i).name);
        EXPECT_EQ(&table.At(i), table.Find(Atom(c.name)));
        // Where a property has a fixed id, that id must be the atom of its name, or lookups by
        // constant and by name would part ways.
        if (c.fixedId != 0) {
            EXPECT_EQ(c.fixedId, Atom(c.name));
        }
        // The entries have no getter: the table serves the setting of properties.
        EXPECT_EQ(nullptr, table.At(i).get);
        ALIGNER* aligner = MakeAligner();
        AddControl(*aligner, 0, 40);
        AddControl(*aligner, 0, 60);
        auto* spare = new SIZED_ELEMENT(layer_, 10, 10);
        layer_->AddChild(spare);
        EXPECT_EQ(c.expected, c.act(*aligner, spare));
    }
}

TEST_F(AlignerTest, NamesTheTableDoesNotTakeGoToTheElementBase) {
    for (const char* name : {"X", "VISIBLE", "ALIGNER_TEST_UNKNOWN"}) {
        SCOPED_TRACE(name);
        ALIGNER* aligner = MakeAligner();
        // A second aligner in the same starting state gives the expected answer. The qualified
        // call goes straight to COMMON and bypasses the aligner's own override, so both the result
        // and the value read back can be compared.
        ALIGNER* base = MakeAligner();
        VARIANT value = Int(0);
        EXPECT_EQ(base->COMMON::SetProperty(Atom(name), value), aligner->SetProperty(Atom(name), value));
        value.Clear();
        EXPECT_EQ(ReadInt(*base, name), ReadInt(*aligner, name));
    }
}

}  // namespace aligner_test
