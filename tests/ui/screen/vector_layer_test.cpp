/*
 * Drives a vector layer through its public calls and checks scrolling, animation, layout,
 * properties, tag search, coordinates and invalidation. The scroll range comes from the measured
 * content, so elements are added and laid out before scrolling, unless a test sets the range by
 * hand. The scroll model then holds the position, and the graphic layer's offset and any
 * sub-layers follow it. Smooth movement is a step held by the layer's player; it advances when a
 * test fires the fixture's timers by a number of milliseconds, so positions can be checked at
 * exact times.
 */
#include <gtest/gtest.h>

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "tests/graphics/core/recording_surface.h"
#include "tests/support/test_support.h"
#include "tests/ui/screen/counting_viewer.h"
#include "tests/ui/screen/vector_layer_fixture.h"
#include "ui/elements/animation/animation_steps.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/layer_coordinates.h"
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/screen/layers/vector_graphic_layer.h"

#include <iterator>
#include <string>
#include <vector>

namespace vector_layer_test {

using screen_test::COUNTING_VIEWER;

// Adds shorthand for the scrolling tests. LaidOut gives a layer whose range is already computed,
// and Value and Read look at the result through the scroll model and through the property
// interface.
class VectorLayerTest : public screen_test::VECTOR_LAYER_TEST {
protected:
    // A layer 100 high whose content (one element) ends at `bottom`, laid
    // out.
    VECTOR_LAYER* LaidOut(int32_t bottom, bool circular) {
        VECTOR_LAYER* layer = MakeVector(50, 100);
        // The mark has to be in place before Relayout, which derives the range from it: content of
        // 300 gives a maximum of 300 with the mark and 200 without.
        if (circular) SetInt(*layer, "CIRCULAR", 1);
        // One element is enough to set the extent. For a bottom of 300 it covers 280 to 300.
        AddElement(*layer, 0, bottom - 20, 50, 20);
        layer->Relayout();
        return layer;
    }
    static int32_t Value(VECTOR_LAYER* layer) { return layer->GetScrollModel().GetValue(); }
    static int32_t Read(VECTOR_LAYER* layer, const char* name) {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
        // failed read the test goes on with whatever the variant then holds.
        VARIANT out;
        EXPECT_TRUE(layer->GetProperty(Atom(name), out)) << name;
        return out.AsInt();
    }
};

// A plain layer stops when the end of the content meets its lower edge, so the maximum is 300 -
// 100 = 200. A circular one can start its window at any content line, so its range is the whole
// extent of 300, and scrollHeight is 300 for both.
TEST_F(VectorLayerTest, ContentTallerThanTheLayerScrollsOverTheRest) {
    VECTOR_LAYER* plain = LaidOut(300, false);
    EXPECT_EQ(plain->GetContentExtent(), 300);
    EXPECT_EQ(plain->GetScrollModel().GetMinimum(), 0);
    EXPECT_EQ(plain->GetScrollModel().GetMaximum(), 200);
    EXPECT_FALSE(plain->GetScrollModel().Wraps());
    EXPECT_EQ(Read(plain, "scrollHeight"), 300);

    VECTOR_LAYER* circular = LaidOut(300, true);
    EXPECT_EQ(circular->GetScrollModel().GetMaximum(), 300);
    EXPECT_TRUE(circular->GetScrollModel().Wraps());
    EXPECT_EQ(Read(circular, "scrollHeight"), 300);
    // With true the position is reached at once, without a timer being fired. 310 lies one period
    // of 300 past 10.
    circular->ScrollTo(310, true);
    EXPECT_EQ(Value(circular), 10);
}

// Content of 60 in a layer of 100 would give a maximum of -40; it is held at 0. With minimum and
// maximum equal, both edge models answer false.
TEST_F(VectorLayerTest, ShortContentDoesNotScroll) {
    VECTOR_LAYER* layer = LaidOut(60, false);
    EXPECT_EQ(layer->GetScrollModel().GetMaximum(), 0);
    // Mode 0 makes paging jump. In a smooth mode the value would still be 0 right after the call,
    // and the check would prove nothing.
    SetInt(*layer, "SMOOTHPAGEING", 0);
    layer->NextPage();
    EXPECT_EQ(Value(layer), 0);
    EXPECT_FALSE(layer->GetScrollModel().GetCanIncreaseModel()->Get());
    EXPECT_FALSE(layer->GetScrollModel().GetCanDecreaseModel()->Get());
}

// The layer starts at 0, where it can go down but not up. Leaving 0 changes only the up answer,
// reaching 200 changes only the down answer, and going from 200 back to 0 changes both.
TEST_F(VectorLayerTest, EdgeModelsNotifyOnlyWhenTheirAnswerChanges) {
    VECTOR_LAYER* layer = LaidOut(300, false);
    SCROLL_MODEL& scroll = layer->GetScrollModel();
    COUNTING_VIEWER down(scroll.GetCanIncreaseModel());
    COUNTING_VIEWER up(scroll.GetCanDecreaseModel());
    // Repeated calls have to return the same model object, or a viewer attached to an earlier
    // result would miss later changes.
    EXPECT_EQ(scroll.GetCanIncreaseModel(), scroll.GetCanIncreaseModel());

    // The counts are running totals since the viewers were attached, so the order of the rows
    // matters. The second 200 repeats the current value and leaves both totals as they were.
    const struct {
        int32_t value;
        int32_t downUpdates;
        int32_t upUpdates;
    } steps[] = {{50, 0, 1}, {100, 0, 1}, {200, 1, 1}, {200, 1, 1}, {0, 2, 2}};
    for (const auto& step : steps) {
        scroll.SetValue(step.value);
        EXPECT_EQ(down.updates, step.downUpdates) << step.value;
        EXPECT_EQ(up.updates, step.upUpdates) << step.value;
    }
}

// Paging mode 0 sets the value directly; 1, 2 and 3 hand the way to a player step of a different
// class. The expected positions come from a second step object of that class, so the curve itself
// is not repeated here.
TEST_F(VectorLayerTest, ScrollToJumpsOrStartsTheStepOfThePagingMode) {
    enum KIND { JUMP, LINEAR, DECELERATING, SINE };
    const struct {
        int32_t mode;
        KIND kind;
    } cases[] = {{0, JUMP}, {1, LINEAR}, {2, DECELERATING}, {3, SINE}};
    for (const auto& c : cases) {
        VECTOR_LAYER* layer = LaidOut(300, false);
        SetInt(*layer, "SMOOTHPAGEING", c.mode);
        layer->ScrollTo(100, false);
        ANIMATION_PLAYER* player = layer->GetPlayer();
        if (c.kind == JUMP) {
            EXPECT_EQ(Value(layer), 100) << c.mode;
            // A jump may leave the layer without a player or with an idle one; both mean that
            // nothing is running.
            EXPECT_TRUE(player == nullptr || player->GetStep() == nullptr) << c.mode;
            continue;
        }
        ASSERT_NE(player, nullptr) << c.mode;
        ANIMATION_STEP* step = player->GetStep();
        ASSERT_NE(step, nullptr) << c.mode;
        // The limit is the distance to go, not the target position. They are equal here because
        // the layer starts at 0; the autoscroll test, which starts at 40, tells them apart.
        EXPECT_EQ(step->limit, 100) << c.mode;
        EXPECT_EQ(player->GetDirection(), 1) << c.mode;
        // Starting a step moves nothing by itself. The first movement comes with the timer.
        EXPECT_EQ(Value(layer), 0) << c.mode;
        // The scroll speed (6 ms per pixel) is the rate: 600 ms in all.
        std::unique_ptr<ANIMATION_STEP> reference;
        if (c.kind == LINEAR) {
            EXPECT_NE(dynamic_cast<LINEAR_STEP*>(step), nullptr);
            // The linear step takes the rate per pixel, while the other two take the whole
            // duration, 100 * 6 = 600. All three therefore end at the same time.
            reference = std::make_unique<LINEAR_STEP>(100, 6.0, 1);
        } else if (c.kind == DECELERATING) {
            EXPECT_NE(dynamic_cast<FLING_STEP*>(step), nullptr);
            reference = std::make_unique<FLING_STEP>(100, 600, 1);
        } else {
            EXPECT_NE(dynamic_cast<SINE_STEP*>(step), nullptr);
            reference = std::make_unique<SINE_STEP>(100, 600, 1);
        }
        // Halfway is where the curves can be told apart: the linear step has gone 300 / 6 = 50
        // pixels. The second 300 ms complete the way, after which the player has to drop the step.
        timers.Fire(300);
        EXPECT_EQ(Value(layer), reference->Compute(300)) << c.mode;
        timers.Fire(300);
        EXPECT_EQ(Value(layer), 100) << c.mode;
        EXPECT_EQ(player->GetStep(), nullptr) << c.mode;
    }
}

// Circular targets are brought back by one period of 300: -50 becomes 250 and 350 becomes 50.
// Plain targets are held within 0 to 200, so -50 becomes 0 and 500 becomes 200.
TEST_F(VectorLayerTest, JumpTargetsWrapOnePeriodOrAreClamped) {
    const struct {
        bool circular;
        int32_t target;
        int32_t value;
    } cases[] = {
        {true, -50, 250}, {true, 300, 0}, {true, 350, 50}, {true, 120, 120},
        {false, -50, 0},  {false, 500, 200}, {false, 120, 120},
    };
    for (const auto& c : cases) {
        VECTOR_LAYER* layer = LaidOut(300, c.circular);
        // No row expects 10, so a ScrollTo that did nothing would fail in every case.
        layer->GetScrollModel().SetValue(10);
        SetInt(*layer, "SMOOTHPAGEING", 0);
        layer->ScrollTo(c.target, false);
        EXPECT_EQ(Value(layer), c.value) << c.circular << " " << c.target;
    }
}

// The paging mode is left as made, which is a smooth one, so a step would show up here if the
// equal target were not recognized.
TEST_F(VectorLayerTest, AnEqualTargetStartsNothing) {
    VECTOR_LAYER* layer = LaidOut(300, false);
    layer->GetScrollModel().SetValue(40);
    layer->ScrollTo(40, false);
    EXPECT_TRUE(layer->GetPlayer() == nullptr || layer->GetPlayer()->GetStep() == nullptr);
}

TEST_F(VectorLayerTest, ThePlayerStopsWhenTheModelCannotMoveThatWay) {
    VECTOR_LAYER* layer = LaidOut(300, false);
    // Five pixels remain before the maximum of 200, fewer than the next timer call covers.
    layer->GetScrollModel().SetValue(195);
    layer->SetAutopage(1);
    ASSERT_NE(layer->GetPlayer()->GetStep(), nullptr);
    timers.Fire(60);   // 10 pixels at 6 ms: past the maximum
    EXPECT_EQ(Value(layer), 200);
    // The first call reaches 205 and is held at 200. By the end of this further tick the player
    // has to notice that the model cannot increase any more and let go of the step.
    timers.Fire(6);
    EXPECT_EQ(Value(layer), 200);
    EXPECT_EQ(layer->GetPlayer()->GetStep(), nullptr);
}

// Mode 1 runs down and mode 2 runs up, both without a limit, so such a run lasts until it is
// stopped or meets an edge. A nonzero acceleration selects the accelerating step class.
TEST_F(VectorLayerTest, Autopaging) {
    VECTOR_LAYER* layer = LaidOut(300, false);
    layer->SetAutopage(0);
    // Turning autopaging off on a new layer must not create a player just to stop it.
    EXPECT_EQ(layer->GetPlayer(), nullptr);

    // The middle of the range leaves room both ways, so neither direction is blocked at an edge
    // from the start.
    layer->GetScrollModel().SetValue(100);
    const struct {
        int32_t mode;
        int32_t acceleration;
        int8_t direction;
        bool accelerating;
    } cases[] = {{1, 0, 1, false}, {2, 0, -1, false}, {1, 5, 1, true}};
    for (const auto& c : cases) {
        // Going through 0 ends the previous run, so the following call starts a new step even if
        // the mode is the same. The acceleration is set in between because it decides which step
        // is made.
        layer->SetAutopage(0);
        SetInt(*layer, "ACCELERATION", c.acceleration);
        layer->SetAutopage(c.mode);
        EXPECT_EQ(Read(layer, "autopage"), c.mode);
        ANIMATION_STEP* step = layer->GetPlayer()->GetStep();
        ASSERT_NE(step, nullptr) << c.mode;
        EXPECT_FALSE(step->HasLimit()) << c.mode;
        EXPECT_EQ(layer->GetPlayer()->GetDirection(), c.direction) << c.mode;
        EXPECT_EQ(dynamic_cast<ACCELERATING_STEP*>(step) != nullptr, c.accelerating) << c.mode;
    }
    // Setting the current mode again starts nothing new.
    ANIMATION_STEP* running = layer->GetPlayer()->GetStep();
    layer->SetAutopage(1);
    EXPECT_EQ(layer->GetPlayer()->GetStep(), running);
    // 3 counts as 0 and stops.
    layer->SetAutopage(3);
    EXPECT_EQ(layer->GetAutopage(), 0);
    EXPECT_EQ(layer->GetPlayer()->GetStep(), nullptr);
    // Paging by hand waits while autopaging.
    layer->SetAutopage(2);
    const int32_t before = Value(layer);
    // In mode 0 NextPage would move the value at once, so an unchanged value shows that autopaging
    // held it back.
    SetInt(*layer, "SMOOTHPAGEING", 0);
    layer->NextPage();
    EXPECT_EQ(Value(layer), before);
}

// The step covers what is left to the maximum, 200 - 40 = 160, and at 10 ms per pixel takes 1600
// ms. The time spent in the delay does not count towards it.
TEST_F(VectorLayerTest, AutoscrollRunsASineStepToTheMaximumAfterTheDelay) {
    VECTOR_LAYER* layer = LaidOut(300, false);
    layer->GetScrollModel().SetValue(40);
    layer->Autoscroll(5, 2);
    ANIMATION_STEP* step = layer->GetPlayer()->GetStep();
    ASSERT_NE(dynamic_cast<SINE_STEP*>(step), nullptr);
    EXPECT_EQ(step->limit, 160);
    EXPECT_EQ(layer->GetPlayer()->GetDirection(), 1);
    timers.Fire(90);   // still waiting
    EXPECT_EQ(Value(layer), 40);
    // The first 10 ms complete a delay of 100 ms; the other 800 belong to the step. A delay that
    // swallowed the whole timer call would leave the value at 40.
    timers.Fire(10 + 800);   // 800 ms of 1600 (10 ms per pixel)
    SINE_STEP reference(160, 1600, 0);
    // The step computes the distance travelled, so the starting value of 40 is added to it.
    EXPECT_EQ(Value(layer), 40 + reference.Compute(800));

    layer->Autoscroll(0, 0);
    EXPECT_EQ(layer->GetPlayer()->GetStep(), nullptr);
}

// Up to 32767 the offset equals the scroll value. From 32768 on it is 16384 less: 32768 gives
// 16384, and 40000 gives 23616.
TEST_F(VectorLayerTest, TheContentOffsetFollowsTheScrollDistance) {
    VECTOR_LAYER* layer = MakeVector(50, 100);
    // The layer has no content, so its range is set by hand; otherwise the large values would be
    // cut to the maximum.
    layer->GetScrollModel().SetRange(0, 50000);
    const struct {
        int32_t value;
        int32_t offset;
    } cases[] = {{100, 100}, {32767, 32767}, {32768, 16384}, {40000, 23616}};
    for (const auto& c : cases) {
        layer->GetScrollModel().SetValue(c.value);
        EXPECT_EQ(layer->GetGraphicLayer()->GetOffsetY(), c.offset) << c.value;
    }
}

// The extent is the lowest bottom edge among visible elements: 100 + 50 = 150, hence a maximum of
// 50. The hidden element would have made it 450.
TEST_F(VectorLayerTest, RelayoutMeasuresVisibleElementsAndRefreshesMarkedOnes) {
    VECTOR_LAYER* layer = MakeVector(50, 100);
    AddElement(*layer, 0, 100, 10, 50);
    screen_test::COUNTING_ELEMENT* hidden = AddElement(*layer, 0, 400, 10, 50);
    hidden->Hide();
    screen_test::COUNTING_ELEMENT* marked = AddElement(*layer, 0, 0, 10, 10);

    // Hidden layer: the flags are cleared, nothing is rebuilt.
    marked->SetStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY | COMMON::DROPPED);
    layer->Relayout();
    EXPECT_EQ(layer->GetContentExtent(), 150);
    EXPECT_EQ(layer->GetScrollModel().GetMaximum(), 50);
    EXPECT_EQ(marked->rebuilds, 0);
    EXPECT_EQ(marked->syncs, 0);
    EXPECT_EQ(marked->GetState() & (COMMON::DIRTY | COMMON::LAYOUT_DIRTY), 0u);

    // Shown: the full-refresh element rebuilds.
    layer->Show();
    // Showing the layer may already have refreshed the element, so the counters restart and cover
    // the next Relayout alone.
    marked->rebuilds = marked->syncs = 0;
    marked->SetStateBits(COMMON::DIRTY | COMMON::DROPPED);
    layer->Relayout();
    EXPECT_EQ(marked->rebuilds, 1);
    EXPECT_EQ(marked->syncs, 1);
    EXPECT_EQ(marked->GetState() & COMMON::DIRTY, 0u);

    // A fixed extent is left alone.
    layer->SetVectorFlags(uint8_t(layer->GetVectorFlags() | VECTOR_LAYER::FIXED_EXTENT));
    layer->SetContentExtent(500);
    layer->Relayout();
    EXPECT_EQ(layer->GetContentExtent(), 500);
    // The scroll range stays at 50 as well. A range recomputed from the extent of 500 would end at
    // 400.
    EXPECT_EQ(layer->GetScrollModel().GetMaximum(), 50);
}

// Entering resets the position at once, with no timer involved. Leaving drops a step that is still
// on its way, so it cannot go on moving the layer.
TEST_F(VectorLayerTest, EnteringScrollsToTheTopAndLeavingStopsThePlayer) {
    VECTOR_LAYER* layer = LaidOut(300, false);
    layer->GetScrollModel().SetValue(120);
    layer->OnEnter();
    EXPECT_EQ(Value(layer), 0);
    layer->ScrollTo(150, false);
    ASSERT_NE(layer->GetPlayer()->GetStep(), nullptr);
    layer->OnLeave();
    EXPECT_EQ(layer->GetPlayer()->GetStep(), nullptr);
}

// The checks share one layer, and several depend on the value set just before, so their order
// matters.
TEST_F(VectorLayerTest, Properties) {
    VECTOR_LAYER* layer = MakeVector(50, 100);
    VARIANT half;
    // A double is taken as a fraction of 32, so 0.5 gives 16, while an integer is stored as it is.
    half.SetDouble(0.5);
    Set(*layer, "ALPHA", half);
    half.Clear();
    EXPECT_EQ(layer->GetGraphicLayer()->GetAlpha(), 16);
    SetInt(*layer, "ALPHA", 20);
    EXPECT_EQ(layer->GetGraphicLayer()->GetAlpha(), 20);

    VARIANT huge;
    // Scaled up, this is far beyond the range of a 32-bit integer, and the result has to be a
    // defined 0.
    huge.SetDouble(1e20);
    Set(*layer, "ALPHA", huge);
    huge.Clear();
    EXPECT_EQ(layer->GetGraphicLayer()->GetAlpha(), 0);

    const struct {
        const char* keyword;   // null: an integer
        int32_t code;
    } aligns[] = {{"center", 1}, {"  Right", 2}, {"bottom", 2}, {"justified", 3}, {"stretch", 4},
                  {"lefty", 0},  {"sideways", 0}, {"middle", 1}, {"", 1},       {nullptr, 0}};
    const testing_support::TempCurrentFolder errorLogFolder;  // an integer reports a UI error
    for (const auto& a : aligns) {
        VARIANT keyword;
        if (a.keyword != nullptr) {
            keyword.SetString(a.keyword);
        } else {
            keyword.SetInt(2);
        }
        Set(*layer, "ALIGN", keyword);
        keyword.Clear();
        EXPECT_EQ((layer->GetVectorFlags() & VECTOR_LAYER::ALIGN_MASK) >> VECTOR_LAYER::ALIGN_SHIFT, a.code)
            << (a.keyword != nullptr ? a.keyword : "int");
    }
    // The integer row sets code 0 like an unknown word, but it also leaves an entry in the error
    // log of the current folder.
    EXPECT_FALSE(testing_support::ReadFile(errorLogFolder.folder().file("kestrel_error.txt")).empty());

    SetInt(*layer, "USEFOCUS", 0);
    EXPECT_EQ(layer->GetFocusUse(), 0);
    VARIANT text;
    text.SetString("x");
    // Text that is not a number turns a 0 into 1 but leaves a nonzero value alone, as the same
    // text set after 7 shows.
    Set(*layer, "USEFOCUS", text);
    EXPECT_EQ(layer->GetFocusUse(), 1);
    SetInt(*layer, "USEFOCUS", 7);
    Set(*layer, "USEFOCUS", text);
    EXPECT_EQ(layer->GetFocusUse(), 7);
    text.Clear();

    // Setting CIRCULAR clears this flag and so goes back to wrapping at the content's extent. Code
    // that wants the fixed wrap height has to set the flag afterwards.
    layer->SetVectorFlags(uint8_t(layer->GetVectorFlags() | VECTOR_LAYER::WINDOW_SHIFT));
    SetInt(*layer, "CIRCULAR", 1);
    EXPECT_TRUE(layer->Wraps());
    EXPECT_EQ(layer->GetVectorFlags() & VECTOR_LAYER::WINDOW_SHIFT, 0);

    SetInt(*layer, "GRAYSCALE", 1);
    EXPECT_NE(layer->GetGraphicLayer()->GetStateBits() & KVLAYER::STATE_GRAYSCALE, 0u);

    SetInt(*layer, "SCROLLSPEED", 9);
    EXPECT_EQ(layer->GetScrollSpeed(), 9);
    SetInt(*layer, "SMOOTHPAGEING", 1);
    EXPECT_EQ(layer->GetPagingMode(), 1);

    EXPECT_TRUE(layer->IsEnabled());
    SetInt(*layer, "DISABLE", 1);
    EXPECT_FALSE(layer->IsEnabled());
    SetInt(*layer, "ENABLE", 1);
    EXPECT_TRUE(layer->IsEnabled());

    EXPECT_STREQ(layer->GetClassName(), "VECTOR");
    EXPECT_STREQ(layer->GetGraphicLayer()->GetKindName(), "vector");
}

// Checks the property table row by row against the list below. A property added to the table needs
// a row at the same index here, since names are compared by position.
TEST_F(VectorLayerTest, EveryPropertyOfTheTableIsTakenOrReadAndTheRestGoesToTheLayerBase) {
    struct CASE {
        const char* name;
        uint32_t fixedId;   // 0: none
        int32_t value;      // set as an int
        const char* text;   // else set as this text
        // What the layer shows afterwards.
        int32_t (*state)(VECTOR_LAYER& layer);
        int32_t expected;   // AS_MADE: as on a layer just made
    };
    // The marker must differ from every real expected value. It makes the test compare with a
    // second new layer instead, for ORIENTATION, which is accepted but changes no flag.
    constexpr int32_t AS_MADE = -9999;
    // ENABLE and DISABLE are both set to 0 and still enable and disable: the name decides, not the
    // value. scrollHeight is 100 without content because the layer's own height counts. For
    // autopage 2 * 10 + 2 = 22 checks the getter and the property together.
    const CASE cases[] = {
        {"scrollTop", 0, 0, nullptr, [](VECTOR_LAYER& l) { return Read(&l, "scrollTop"); }, 0},
        {"scrollHeight", 0, 0, nullptr, [](VECTOR_LAYER& l) { return Read(&l, "scrollHeight"); }, 100},
        {"autopage", 0, 2, nullptr, [](VECTOR_LAYER& l) { return l.GetAutopage() * 10 + Read(&l, "autopage"); }, 22},
        {"GRAYSCALE", 0, 1, nullptr,
         [](VECTOR_LAYER& l) { return int32_t((l.GetGraphicLayer()->GetStateBits() & KVLAYER::STATE_GRAYSCALE) != 0); }, 1},
        {"ORIENTATION", 0, 0, "horizontal", [](VECTOR_LAYER& l) { return int32_t(l.GetVectorFlags()); }, AS_MADE},
        {"ENABLE", ATOM_EL_ENABLE, 0, nullptr, [](VECTOR_LAYER& l) { return int32_t(l.IsEnabled()); }, 1},
        {"DISABLE", ATOM_EL_DISABLE, 0, nullptr, [](VECTOR_LAYER& l) { return int32_t(l.IsEnabled()); }, 0},
        {"ALIGN", ATOM_EL_ALIGN, 0, "right",
         [](VECTOR_LAYER& l) { return int32_t((l.GetVectorFlags() & VECTOR_LAYER::ALIGN_MASK) >> VECTOR_LAYER::ALIGN_SHIFT); },
         2},
        {"USEFOCUS", ATOM_EL_USEFOCUS, 5, nullptr, [](VECTOR_LAYER& l) { return int32_t(l.GetFocusUse()); }, 5},
        {"ALPHA", ATOM_EL_ALPHA, 12, nullptr, [](VECTOR_LAYER& l) { return int32_t(l.GetGraphicLayer()->GetAlpha()); }, 12},
        {"CIRCULAR", 0, 1, nullptr, [](VECTOR_LAYER& l) { return int32_t(l.Wraps()); }, 1},
        {"SCROLLSPEED", ATOM_TX_SCROLLSPEED, 9, nullptr, [](VECTOR_LAYER& l) { return int32_t(l.GetScrollSpeed()); }, 9},
        {"ACCELERATION", 0, -4, nullptr, [](VECTOR_LAYER& l) { return int32_t(l.GetAcceleration()); }, -4},
        {"SMOOTHPAGEING", 0, 2, nullptr, [](VECTOR_LAYER& l) { return l.GetPagingMode(); }, 2},
    };
    const PROPERTY_TABLE<VECTOR_LAYER>& table = VECTOR_LAYER::Properties();
    // Stops the test on a mismatch, because the loop runs to the table's count and would otherwise
    // read past the end of the list.
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        const CASE& c = cases[i];
        const PROPERTY<VECTOR_LAYER>& entry = table.At(i);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, entry.name);
        // The addresses are compared, so the lookup has to return the table's own entry and not
        // merely one with an equal name.
        EXPECT_EQ(&entry, table.Find(Atom(c.name)));
        if (c.fixedId != 0) {
            EXPECT_EQ(c.fixedId, Atom(c.name));
        }
        VECTOR_LAYER* layer = MakeVector(50, 100);
        // An entry without a setter is read-only. The loop after this one covers writing to such a
        // name.
        if (entry.set != nullptr) {
            VARIANT value;
            if (c.text != nullptr) {
                value.SetString(c.text);
            } else {
                value.SetInt(c.value);
            }
            EXPECT_TRUE(layer->SetProperty(Atom(c.name), value));
            value.Clear();
        }
        EXPECT_EQ(c.expected == AS_MADE ? c.state(*MakeVector(50, 100)) : c.expected, c.state(*layer));
    }

    // Read-only names are written by the layer base, and names outside the
    // table go there both ways.
    for (const char* name : {"scrollTop", "scrollHeight", "X", "VISIBLE", "VECTOR_TEST_UNKNOWN"}) {
        SCOPED_TRACE(name);
        VECTOR_LAYER* layer = MakeVector(50, 100);
        VECTOR_LAYER* base = MakeVector(50, 100);
        VARIANT value;
        value.SetInt(1);
        // The qualified name calls the base class directly and skips the override, on a twin layer
        // so that the two writes cannot affect each other.
        EXPECT_EQ(base->KVUI_LAYER::SetProperty(Atom(name), value), layer->SetProperty(Atom(name), value));
        // Names in the table are read by the vector layer itself, so comparing their reads with
        // the base would be wrong.
        if (table.Find(Atom(name)) != nullptr) continue;
        VARIANT fromLayer;
        VARIANT fromBase;
        EXPECT_EQ(base->KVUI_LAYER::GetProperty(Atom(name), fromBase), layer->GetProperty(Atom(name), fromLayer));
        EXPECT_EQ(fromBase.GetType(), fromLayer.GetType());
        fromLayer.Clear();
        fromBase.Clear();
    }
}

// The search goes depth first and lists a sub-layer after its own children, hence a, b, c, sub
// although sub was tagged before b and c. Lower-case text finds the upper-case tag.
TEST_F(VectorLayerTest, NodesByTagListSubLayerChildrenFirstAndOnlyUnderTheScope) {
    // SetTag receives the address of the atom, and static storage keeps that address valid beyond
    // this function. The values are assigned separately because a static initializer would run
    // just once.
    static uint32_t tag = 0;
    static uint32_t other = 0;
    tag = Atom("ROW");
    other = Atom("CELL");
    VECTOR_LAYER* layer = MakeVector(50, 100);
    COMMON* a = AddElement(*layer, 0, 0, 1, 1);
    a->SetTag(&tag);
    VECTOR_LAYER* sub = MakeVector(50, 100);
    sub->SetTag(&tag);
    sub->AddRef();
    layer->AddChild(sub);
    COMMON* b = AddElement(*sub, 0, 0, 1, 1);
    b->SetTag(&tag);
    COMMON* c = AddElement(*sub, 0, 0, 1, 1);
    c->SetTag(&tag);
    COMMON* d = AddElement(*layer, 0, 0, 1, 1);
    d->SetTag(&other);
    COMMON* stray = AddElement(*layer, 0, 0, 1, 1);
    stray->SetTag(&tag);
    // Without a parent the element is no longer under the layer searched, so it is left out even
    // though its tag matches.
    stray->SetParent(nullptr);

    const struct {
        const char* text;
        std::vector<DYNAMIC_OBJECT*> found;
    } cases[] = {
        {"row", {a, b, c, sub}},
        {"CELL", {d}},
        {"no_such_tag_anywhere", {}},
    };
    for (const auto& c : cases) {
        VARIANT_ARRAY stack;
        stack.AddEmpty()->SetString(c.text);
        CALL_ARGS frame{&stack, 0, 1, -1};
        EXPECT_EQ(layer->CallMethod(Atom("get_nodes_by_tag_name"), frame), 1);
        // The call leaves its argument at index 0 and appends the result array at index 1.
        ASSERT_EQ(stack.GetCount(), 2);
        auto* list = static_cast<ARRAY_OBJECT*>(stack[1].GetObject());
        std::vector<DYNAMIC_OBJECT*> found;
        for (int32_t i = 0; i < list->GetItems().GetCount(); ++i) found.push_back(list->GetItems()[i].GetObject());
        EXPECT_EQ(found, c.found) << c.text;
    }
    // Searching for an unknown tag must not add it to the atom table, or every mistyped name would
    // stay there.
    EXPECT_EQ(GetGlobalAtomTable()->Find("NO_SUCH_TAG_ANYWHERE"), 0u);
}

// Both horizontal edges are anchored, so the width takes up the change: from 120 to 170 the
// element grows by 50, from 10 to 60. The earlier resize from 100 to 120, made without the mark,
// is not caught up.
TEST_F(VectorLayerTest, ResizingReanchorsAnchoredElements) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* stretched = AddElement(*layer, 80, 0, 10, 10);
    stretched->SetAxisFlags(false, COMMON::AXIS_FAR | COMMON::AXIS_START);
    COMMON* plain = AddElement(*layer, 20, 0, 10, 10);
    // Without the layer's anchored mark nothing follows.
    layer->GetGraphicLayer()->SetSize(120, 100);
    EXPECT_EQ(stretched->w, 10);
    layer->SetFlags(KVUI_OBJECT::HAS_ANCHORED_CHILDREN);
    layer->GetGraphicLayer()->SetSize(170, 100);
    EXPECT_EQ(stretched->w, 60);
    EXPECT_EQ(plain->w, 10);
    EXPECT_EQ(plain->x, 20);
    // A height change leaves a horizontally anchored element alone.
    layer->GetGraphicLayer()->SetSize(170, 150);
    EXPECT_EQ(stretched->w, 60);
}

// A sub-layer takes over the parent's movement, not its position: the parent moves by 5 and 10, so
// 30, 30 becomes 35, 40. Scrolling by 25 then lifts it from 40 to 15.
TEST_F(VectorLayerTest, SubLayersFollowMovesAndScrolling) {
    VECTOR_LAYER* layer = MakeVector(100, 100, 10, 10);
    VECTOR_LAYER* sub = MakeVector(20, 20, 30, 30);
    sub->AddRef();
    layer->AddChild(sub);
    layer->GetGraphicLayer()->SetPosition(15, 20);
    EXPECT_EQ(sub->GetGraphicLayer()->GetPosition().x, 35);
    EXPECT_EQ(sub->GetGraphicLayer()->GetPosition().y, 40);
    layer->GetScrollModel().SetRange(0, 100);
    layer->GetScrollModel().SetValue(25);
    EXPECT_EQ(sub->GetGraphicLayer()->GetPosition().y, 15);
}

// The screen position is the layer's y minus the offset plus the element's y, 240 in the plain
// case. In the circular one that gives -230, above the window, so one extent of 300 is added and
// the result is 70.
TEST_F(VectorLayerTest, ElementScreenYFollowsTheOffsetAndTheWrap) {
    VECTOR_LAYER* plain = LaidOut(300, false);
    plain->GetGraphicLayer()->SetPosition(0, 40);
    COMMON* low = AddElement(*plain, 0, 250, 5, 5);
    plain->GetScrollModel().SetValue(50);
    EXPECT_EQ(VectorElementScreenY(*plain, *low), 40 - 50 + 250);

    VECTOR_LAYER* circular = LaidOut(300, true);
    circular->GetGraphicLayer()->SetPosition(0, 40);
    COMMON* top = AddElement(*circular, 0, 10, 5, 5);
    circular->GetScrollModel().SetValue(280);
    // The window shows 280..380: the top of the content comes again after
    // the extent.
    EXPECT_EQ(VectorElementScreenY(*circular, *top), 40 - 280 + 300 + 10);
}

// LayerToScreenY subtracts the layer's position, adds the offset and folds by the wrap height: 100
// - 40 + 280 = 340 becomes 40. ScreenToLayerY does the reverse and may add one wrap height: 100 +
// 40 - 280 = -140 becomes 160. The fixed wrap height is 16384, so 16400 folds to 16.
TEST_F(VectorLayerTest, LayerAndScreenYConvertOverTheOffsetAndTheWrap) {
    enum WRAP { NONE, CONTENT, FIXED };
    const struct {
        const char* what;
        int32_t bottom;   // of the content
        WRAP wrap;
        int32_t layerY, scroll;
        int32_t y, layerToScreen, screenToLayer;
    } cases[] = {
        {"plain", 300, NONE, 40, 50, 100, 110, 90},
        // A wrap height of 100 folds 150 back to 50.
        {"wrapped, offset 0", 100, CONTENT, 0, 0, 150, 50, 250},
        // The window shows 280..380 of 300: the top shows again below.
        {"wrapped and scrolled", 300, CONTENT, 40, 280, 100, 40, 160},
        {"in the wrapped copy", 300, CONTENT, 40, 280, 10, 10 + 240, 70},
        {"fixed wrap height", 300, FIXED, 0, 0, 16400, 16, 16400},
        {"fixed wrap, in the copy", 300, FIXED, 0, 0, 100, 100, 100 + 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VECTOR_LAYER* layer = LaidOut(c.bottom, c.wrap != NONE);
        // This has to follow LaidOut, which sets CIRCULAR and would clear the flag again.
        if (c.wrap == FIXED) layer->SetVectorFlags(uint8_t(layer->GetVectorFlags() | VECTOR_LAYER::WINDOW_SHIFT));
        layer->GetGraphicLayer()->SetPosition(0, c.layerY);
        // The offset is set directly on the graphic layer, so the scroll model's range does not
        // limit it.
        layer->GetGraphicLayer()->SetOffset(0, c.scroll);
        EXPECT_EQ(LayerToScreenY(*layer, c.y), c.layerToScreen);
        EXPECT_EQ(ScreenToLayerY(*layer, c.y), c.screenToLayer);
        layers.clear();
    }
}

// The two numbers are the total margins of each axis: 320 - 20 = 300 wide and 240 - 40 = 200 high.
// The return value tells whether the size changed.
TEST_F(VectorLayerTest, FittingToTheScreenLeavesTheMarginsAndInvalidatesOnlyAChange) {
    graphics_test::RECORDING_SURFACE surface(320, 240);
    SetInt(*screen, "W", 320);
    SetInt(*screen, "H", 240);
    ASSERT_EQ(screen->GetScreenWidth(), 320);
    ASSERT_EQ(screen->GetScreenHeight(), 240);
    VECTOR_LAYER* layer = MakeVector(50, 100, 0, 0);
    layer->Show();
    // Drops what creating and showing the layer recorded, so that what follows comes from the
    // fitting alone.
    surface.invalidated.clear();
    EXPECT_TRUE(screen->FitLayerToScreen(*layer, 20, 40));
    EXPECT_EQ(layer->GetGraphicLayer()->GetSize().width, 300);
    EXPECT_EQ(layer->GetGraphicLayer()->GetSize().height, 200);
    EXPECT_FALSE(surface.invalidated.empty());

    surface.invalidated.clear();
    EXPECT_FALSE(screen->FitLayerToScreen(*layer, 20, 40));
    EXPECT_TRUE(surface.invalidated.empty());

    // The rectangle holds edges, not a size: 320 - 10 = 310 wide and 240 - 30 = 210 high.
    const platform::RECT area{10, 30, 320, 240};
    EXPECT_TRUE(FitLayerToArea(*layer, area, 0, 0));
    EXPECT_EQ(layer->GetGraphicLayer()->GetSize().width, 310);
    EXPECT_EQ(layer->GetGraphicLayer()->GetSize().height, 210);
}

// The rectangles are in screen coordinates, and the layer occupies x 0 to 100 and y 50 to 150. In
// a circular layer a rectangle is tried a second time one extent of 300 lower, so -190 to -170
// appears at 110 to 130. Both are cut to the layer, and an empty result is not reported.
TEST_F(VectorLayerTest, InvalidationRepeatsOnePeriodDownPastTheWrapPoint) {
    using platform::RECT;
    const struct {
        const char* what;
        bool circular;
        int32_t scroll;
        RECT rect;
        std::vector<RECT> invalidated;
    } cases[] = {
        // Content y 10..30 at scroll 250 lies above the window; past the
        // wrap point it shows again at 50 - 250 + 300 + 10.
        {"wrapped copy", true, 250, {10, -190, 30, -170}, {{10, 110, 30, 130}}},
        {"inside, cut to the layer", true, 0, {-20, 40, 30, 80}, {{0, 50, 30, 80}}},
        {"no wrap: cut only", false, 150, {10, 140, 30, 170}, {{10, 140, 30, 150}}},
        {"beside the layer", true, 250, {120, 60, 140, 80}, {}},
    };
    for (const auto& c : cases) {
        graphics_test::RECORDING_SURFACE surface(320, 240);
        VECTOR_LAYER* layer = MakeVector(100, 100, 0, 50);
        if (c.circular) SetInt(*layer, "CIRCULAR", 1);
        // The bottom edge at 300 sets the extent, and with it the period of the repetition.
        // Relayout has to measure it before the scroll value is set.
        AddElement(*layer, 0, 280, 50, 20);
        layer->Relayout();
        layer->GetScrollModel().SetValue(c.scroll);
        surface.invalidated.clear();
        layer->GetVectorGraphic().InvalidateRect(c.rect);
        EXPECT_EQ(surface.invalidated, c.invalidated) << c.what;
        layers.clear();
    }
}

}  // namespace vector_layer_test
