// The value element SMARTSCROLL: its defaults, the value engine with its
// snapping, divisions and possible values, ranges and the value model in
// both directions, the thumb and progress bar geometry, keys with their
// repeat (across a wrap of the 32-bit tick), the orientation quirk, the
// roller's pulls, the thumb drag with its sounds, and a rolling engine
// that goes away first.
#include "ui/lists/containers/smartscroll.h"

#include "tests/basic/script_object_fakes.h"
#include "tests/ui/lists/container_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "basic/ptr_array.h"
#include "basic/variant_array.h"
#include "databind/ranged_int_model.h"
#include "databind/value_models.h"
#include "graphics/core/layer_sprite.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/slots.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/property_table.h"
#include "ui/screen/kvui_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace smartscroll_test {

using container_test::Atom;
using container_test::Int;
using ui_test::Narrow;

using screen_test::PlayedEffects;

// The time in milliseconds that the kernel clock reports during these tests. It is shared by all
// of them, so SetUp sets it back to 1000; a test moves it by hand and then calls Animate to let
// time pass.
uint64_t g_clock = 0;
uint64_t TestClock() { return g_clock; }

// An object that answers its animation player as elements do.
class PLAYER_OWNER : public DYNAMIC_OBJECT {
public:
    PLAYER_OWNER() : DYNAMIC_OBJECT(0) {}
    bool GetProperty(uint32_t member, VARIANT& out) override {
        // One member id is answered, with a raw pointer to the player. Ownership stays with this
        // object, which lets a test destroy the player while the object itself lives on.
        if (member != 0xC0524F4C) return false;
        out.SetRawPointer(player.get());
        return true;
    }
    std::unique_ptr<ANIMATION_PLAYER> player = std::make_unique<ANIMATION_PLAYER>(nullptr);
};

// A running screen with a recording sound graph and a clock the test sets,
// and a shown layer at (0, 0) holding the elements.
class SmartScrollTest : public screen_test::SCREEN_TEST {
protected:
    // The clock source is replaced before the base SetUp, so whatever reads the time while the
    // screen starts already sees 1000. The layer needs the running screen and is therefore made
    // after it.
    void SetUp() override {
        PlayedEffects().clear();
        g_clock = 1000;
        SetKernelClockSource(&TestClock);
        SCREEN_TEST::SetUp();
        MakeScreen();
        link_ = std::make_unique<screen_test::ELEMENT_LINK_SCOPE>();
        layer_ = container_test::MakeLayer(800, 480);
        EnterSmartScrollWords();
    }
    // Undoes SetUp in reverse: the elements go before their layer, the layer before the link scope
    // and the screen. The kernel clock gets its own source back after the base TearDown, so the
    // shutdown still runs on the test's time.
    void TearDown() override {
        for (SMARTSCROLL* element : elements_) element->Release();
        elements_.clear();
        layer_->Release();
        link_.reset();
        SCREEN_TEST::TearDown();
        SetKernelClockSource(nullptr);
        PlayedEffects().clear();
    }
    // Puts the recording sound graph in place of a real one. The entry refers to the factory by
    // raw pointer, so graphFactory_ keeps the factory alive for the whole test. Registering alone
    // does not select it; the last call prefers it by name.
    void RegisterServices() override {
        graphFactory_ = screen_test::MakeRecordingSoundGraphFactory();
        const IMPL_ENTRY entry{graphFactory_.get(), &SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "RECORDING_SOUND_GRAPH", 0};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        repository_->PreferImplementation(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "RECORDING_SOUND_GRAPH");
    }

    // Makes an element at (100, 50) inside the layer. That position is where the 100 in the
    // pointer and sprite coordinates of these tests comes from. The additional reference keeps the
    // returned element valid until TearDown, whatever the layer does with its own.
    SMARTSCROLL& Make(bool vertical = false) {
        auto* element = new SMARTSCROLL(layer_, vertical);
        element->SetPosition(100, 50);
        layer_->AddChild(element);
        element->AddRef();
        elements_.push_back(element);
        return *element;
    }
    // Takes over the value and clears it after the call, so callers can pass a freshly made text
    // or number without keeping a variable for it.
    static void Set(SMARTSCROLL& element, const char* name, VARIANT value) {
        element.SetProperty(Atom(name), value);
        value.Clear();
    }
    // Sets a property without a value, as a flag is written. For some names this differs from
    // giving 0 or 1; HORIZONTAL, for instance, goes back to the orientation the element was made
    // with.
    static void SetBare(SMARTSCROLL& element, const char* name) { element.SetProperty(Atom(name), VARIANT()); }
    static int32_t Read(SMARTSCROLL& element, const char* name) { return container_test::ReadInt(element, name); }
    // Builds the sprites and places everything, as the layer's frame does.
    static void Draw(SMARTSCROLL& element) {
        element.Rebuild();
        element.SyncGraphicNode();
    }
    static VARIANT Model(IMODEL* model) {
        VARIANT value;
        value.SetPointer(model);
        return value;
    }

    KVUI_LAYER* layer_ = nullptr;
    // Holds one reference for each element made by Make; TearDown releases them.
    std::vector<SMARTSCROLL*> elements_;

private:
    std::unique_ptr<IMPL_FACTORY> graphFactory_;
    std::unique_ptr<screen_test::ELEMENT_LINK_SCOPE> link_;
};

TEST_F(SmartScrollTest, ANewElementHasTheDefaults) {
    SMARTSCROLL& element = Make();
    EXPECT_EQ(0, element.GetMin());
    EXPECT_EQ(1000, element.GetMax());
    EXPECT_EQ(1, element.GetStep());
    EXPECT_EQ(1, element.GetKeyStep());
    EXPECT_EQ(50, element.GetSensitivity());
    EXPECT_EQ(1000, element.GetRollerTimeout());
    // -1 stands for no value yet. It lies below the minimum of 0, so a new element is not at any
    // position of its range.
    EXPECT_EQ(-1, element.GetValue());
    EXPECT_EQ(-1, Read(element, "value"));
    EXPECT_FALSE(element.UsesFocus());
    EXPECT_EQ(std::string("SMARTSCROLL"), element.GetClassName());
    EXPECT_FALSE(element.IsVertical());
    EXPECT_TRUE(Make(true).IsVertical());
}

// The third argument of SetValue asks for snapping. With STEP the value goes to the nearest
// multiple; with STEP_DIVISOR it goes to the nearest of the evenly spaced points of the range.
TEST_F(SmartScrollTest, ForcedValuesSnapToTheStepOrTheDivisions) {
    struct CASE {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> properties;
        int32_t given;
        int32_t expected;
    };
    // Four divisions of 0 to 10 lie 2.5 apart, at 0, 2.5, 5, 7.5 and 10. So 7 goes to 7.5, given
    // as 8, and 6 goes to 5. Multiples of STEP start at 0: with MIN 3 and STEP 5, 12 becomes 10,
    // while counting from 3 would give 13.
    const CASE cases[] = {
        {"step 5 rounds down", {{"STEP", 5}}, 12, 10},
        {"step 5 rounds up", {{"STEP", 5}}, 13, 15},
        {"4 divisions of 0-10, 7", {{"MAX", 10}, {"STEP_DIVISOR", 4}}, 7, 8},
        {"4 divisions of 0-10, 6", {{"MAX", 10}, {"STEP_DIVISOR", 4}}, 6, 5},
        {"divisor 0 is ignored", {{"STEP", 5}, {"STEP_DIVISOR", 0}}, 13, 15},
        {"a later STEP leaves divisor mode", {{"MAX", 10}, {"STEP_DIVISOR", 4}, {"STEP", 3}}, 7, 6},
        {"step 0 acts as 1", {{"STEP", 0}}, 12, 12},
        {"multiples count from 0, not MIN", {{"MIN", 3}, {"STEP", 5}}, 12, 10},
        {"clamped to MAX", {{"MAX", 20}, {"STEP", 5}}, 40, 20},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SMARTSCROLL& element = Make();
        // The order of the properties matters: STEP after STEP_DIVISOR switches back to multiples,
        // so 7 becomes 6 with STEP 3.
        for (const auto& property : c.properties) Set(element, property.first, Int(property.second));
        element.SetValue(c.given, false, true);
        EXPECT_EQ(c.expected, element.GetValue());
    }
    SMARTSCROLL& element = Make();
    Set(element, "STEP", Int(5));
    element.SetValue(12, false, false);
    EXPECT_EQ(12, element.GetValue()) << "only a forced value snaps";
}

// With a list of possible values the element keeps an index, and the range becomes 0 to the last
// index. GetValue gives the index, while the property "value" gives the number at it: index 0
// reads as 10 here.
TEST_F(SmartScrollTest, PossibleValuesMakeTheValueAnIndex) {
    SMARTSCROLL& element = Make();
    Set(element, "POSSIBLEVALUES", Narrow("10, 20, 30"));
    EXPECT_EQ((std::vector<int32_t>{10, 20, 30}), element.GetPossibleValues());
    EXPECT_EQ(10, Read(element, "value"));
    EXPECT_EQ(0, element.GetValue());
    EXPECT_EQ(2, element.GetMax());
    element.Step(1);
    EXPECT_EQ(20, Read(element, "value"));
    // From index 1 five steps would lead to 6; the index stops at 2, the last one, which reads as
    // 30.
    element.Step(5);
    EXPECT_EQ(30, Read(element, "value")) << "the index stays in the list";

    // A text in which no number is found removes the list and restores the defaults: range 0 to
    // 1000 and no value.
    for (const char* none : {"no numbers here", ""}) {
        SCOPED_TRACE(none);
        Set(element, "POSSIBLEVALUES", Narrow(none));
        EXPECT_TRUE(element.GetPossibleValues().empty());
        EXPECT_EQ(-1, element.GetValue());
        EXPECT_EQ(1000, element.GetMax());
        EXPECT_EQ(0, element.GetMin());
    }
    Set(element, "POSSIBLEVALUES", Int(7));
    EXPECT_TRUE(element.GetPossibleValues().empty());
}

TEST_F(SmartScrollTest, ModelValuesMapToTheFirstPossibleValueNotBelowThem) {
    SMARTSCROLL& element = Make();
    Set(element, "POSSIBLEVALUES", Narrow("10 20\t40"));
    INT_VALUE_MODEL model;
    Set(element, "VALUEMODEL", Model(&model));
    ASSERT_EQ(&model, element.GetValueModel());
    // With 10, 20, 40 the number 25 maps to index 2, because 40 is the first entry not below it.
    // 20 matches exactly at index 1, 5 falls to index 0, and 50 is above all entries and takes the
    // last index.
    const std::pair<int32_t, int32_t> cases[] = {{25, 2}, {50, 2}, {5, 0}, {20, 1}};
    for (const auto& c : cases) {
        model.Set(c.first);
        EXPECT_EQ(c.second, element.GetValue()) << c.first;
    }
    // The element writes the possible value back.
    element.Step(1);
    EXPECT_EQ(2, element.GetValue());
    EXPECT_EQ(40, model.Get());
}

TEST_F(SmartScrollTest, RangesKeepOrResetTheValue) {
    SMARTSCROLL& element = Make();
    Set(element, "MAX", Int(10));
    // The value sits at the old maximum. Raising the maximum must not move it, because the check
    // is made against the new limits.
    element.SetValue(10, false);
    Set(element, "MAX", Int(20));
    EXPECT_EQ(10, element.GetValue()) << "10 is neither at the new minimum nor at the new maximum";
    element.SetValue(15, false);
    Set(element, "MAX", Int(15));
    EXPECT_EQ(0, element.GetValue()) << "a value at the new maximum goes to the minimum";
    // The range is 0 to 15 at this point, so a minimum of 20 would turn it around; the old minimum
    // is kept.
    Set(element, "MIN", Int(20));
    EXPECT_EQ(0, element.GetMin()) << "a maximum below the minimum is refused";
    // A text that is no number gives the default maximum back.
    Set(element, "MAX", Narrow("x"));
    EXPECT_EQ(1000, element.GetMax());
    // 500 lies outside the limits that follow. It goes to the new minimum 100 and is not cut to
    // the nearer limit 200.
    element.SetValue(500, false);
    VARIANT limits = container_test::Numbers({100, 200});
    element.SetLimits(limits);
    limits.Clear();
    EXPECT_EQ(100, element.GetMin());
    EXPECT_EQ(200, element.GetMax());
    EXPECT_EQ(100, element.GetValue());
    VARIANT three = container_test::Numbers({1, 2, 3});
    element.SetLimits(three);
    three.Clear();
    EXPECT_EQ(100, element.GetMin()) << "LIMITS takes exactly two values";
}

// A bound model that has a range replaces the element's own MIN and MAX, and later changes of the
// model's range or value reach the element while it is bound.
TEST_F(SmartScrollTest, ARangedModelLendsItsRangeUnlessInvertedOrAbsent) {
    SMARTSCROLL& element = Make();
    RANGED_INT_MODEL ranged;
    ranged.SetRangeAndValue(0, 20, 15);
    Set(element, "VALUEMODEL", Model(&ranged));
    EXPECT_EQ(0, element.GetMin());
    EXPECT_EQ(20, element.GetMax());
    EXPECT_EQ(15, element.GetValue());
    // The value 15 becomes equal to the new maximum. When MAX is set as a property such a value
    // falls back to the minimum; a range that comes from the model leaves it in place.
    ranged.SetRange(0, 15);
    EXPECT_EQ(15, element.GetMax());
    EXPECT_EQ(15, element.GetValue()) << "a value equal to the new maximum stays";
    ranged.SetRangeAndValue(20, 30, 25);
    EXPECT_EQ(20, element.GetMin());
    EXPECT_EQ(25, element.GetValue());

    // An int model without a range (minimum 0x80000000) leaves the range.
    SMARTSCROLL& plain = Make();
    Set(plain, "MAX", Int(100));
    INT_VALUE_MODEL unranged;
    unranged.Set(40);
    Set(plain, "VALUEMODEL", Model(&unranged));
    EXPECT_EQ(0, plain.GetMin());
    EXPECT_EQ(100, plain.GetMax());
    EXPECT_EQ(40, plain.GetValue());

    // Steps write the model; a text that names no model unbinds.
    plain.Step(3);
    EXPECT_EQ(43, unranged.Get());
    // A number is not a model, so this ends the binding. The value 43 stays, and the model's later
    // change to 10 no longer arrives.
    Set(plain, "VALUEMODEL", Int(3));
    EXPECT_EQ(nullptr, plain.GetValueModel());
    unranged.Set(10);
    EXPECT_EQ(43, plain.GetValue());
}

TEST_F(SmartScrollTest, ThumbLengthsFollowTheTicks) {
    // A frame of 120 with end zones of 10: a track of 100.
    const std::pair<int32_t, int32_t> cases[] = {{30, 25}, {60, 50}, {90, 100}, {10, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SMARTSCROLL& element = Make();
        SetBare(element, "SLIDER_ABOVE_FRAME");
        Set(element, "SPR", Narrow("?|120|10"));
        Set(element, "SPRIND", Narrow(("?|" + std::to_string(c.first) + "|10").c_str()));
        Set(element, "ENDSIZE", Int(10));
        Set(element, "NUM_TICKS", Int(4));
        Set(element, "MAX", Int(10));
        element.SetValue(3, false);
        Draw(element);
        EXPECT_EQ(100, element.TrackLength());
        EXPECT_EQ(c.second, element.GetThumbSprite()->GetDrawnWidth());
        EXPECT_EQ(100 - c.second, element.GetFreeLength());
        // The thumb's offset is taken from the start of the track, behind the end zone of 10, and
        // must be a multiple of the tick distance 25.
        EXPECT_EQ(0, (element.GetThumbSprite()->GetX() - element.drawX - 10) % 25) << "tick positions";
    }
}

// With MIN equal to MAX there is nothing to scroll, so the thumb has no free length.
// HIDE_FULLSIZE_THUMB then hides it; without that flag the thumb fills the track, and its image of
// 150 is drawn at the frame's width of 100.
TEST_F(SmartScrollTest, AOneValueRangeHidesOrFillsTheThumb) {
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide);
        SMARTSCROLL& element = Make();
        SetBare(element, "SLIDER_ABOVE_FRAME");
        Set(element, "SPR", Narrow("?|100|10"));
        Set(element, "SPRIND", Narrow("?|150|10"));
        if (hide) SetBare(element, "HIDE_FULLSIZE_THUMB");
        Set(element, "MIN", Int(5));
        Set(element, "MAX", Int(5));
        element.SetValue(5, false);
        Draw(element);
        EXPECT_EQ(0, element.GetFreeLength());
        LAYER_SPRITE* thumb = element.GetThumbSprite();
        EXPECT_EQ(hide, thumb->IsHidden());
        if (!hide) {
            EXPECT_EQ(100, thumb->GetDrawnWidth());
        }
    }
}

TEST_F(SmartScrollTest, TheThumbSitsAtTheValueAndTheDragTurnsPointsBack) {
    SMARTSCROLL& element = Make();
    SetBare(element, "SLIDER_ABOVE_FRAME");
    Set(element, "SPR", Narrow("?|220|10"));
    Set(element, "SPRIND", Narrow("?|20|10"));
    Set(element, "ENDSIZE", Int(10));
    Set(element, "MAX", Int(100));
    element.SetValue(50, false);
    Draw(element);
    // Track 200, thumb 20, free 180: value 50 starts the thumb 90 in.
    EXPECT_EQ(100 + 10 + 90, element.GetThumbSprite()->GetX());
    // The pointer stands for the middle of the thumb: 210 less the element's 100, the end zone's
    // 10 and half the thumb's 10 leaves 90 of 180, which is value 50. Points before or behind the
    // track are held at 0 and 100.
    EXPECT_EQ(50, element.ValueAtPointer(100 + 10 + 90 + 10)) << "the pointer on the thumb's middle";
    EXPECT_EQ(0, element.ValueAtPointer(0));
    EXPECT_EQ(100, element.ValueAtPointer(1000));
    EXPECT_GT(element.GetThumbSprite()->GetZ(), element.GetMainSprite()->GetZ()) << "slider above the frame";

    SetBare(element, "INVERT");
    // Marks the layout as stale so that the following SyncGraphicNode places the thumb again; no
    // Rebuild is made in between.
    element.MarkLayoutDirty();
    element.SetValue(25, false);
    element.SyncGraphicNode();
    // Inverted, the offset counts from the other end: (100 - 25) of 100 on a free length of 180 is
    // 135.
    EXPECT_EQ(100 + 10 + 135, element.GetThumbSprite()->GetX()) << "inverted: 25 lies towards the end";
}

TEST_F(SmartScrollTest, TheProgressBarGrowsWithTheValue) {
    // The bar keeps both end zones as its least width, 5 + 5, and the remaining 90 grow with the
    // value: 50 gives 10 + 45 = 55. At value 0 it is therefore still 10 wide and not hidden.
    const std::pair<int32_t, int32_t> cases[] = {{0, 10}, {50, 55}, {100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SMARTSCROLL& element = Make();
        Set(element, "SPR", Narrow("?|100|10"));
        Set(element, "SPRPRBAR", Narrow("?|100|10"));
        Set(element, "ENDSIZE", Int(5));
        Set(element, "MAX", Int(100));
        // The progress bar image alone selects this layout; no PROGRESSBAR property is set here.
        EXPECT_EQ(SMARTSCROLL::LAYOUT_PROGRESSBAR, element.GetLayoutMode());
        element.SetValue(c.first, false);
        Draw(element);
        LAYER_SPRITE* bar = element.GetProgressSprite();
        EXPECT_EQ(c.second, bar->GetDrawnWidth());
        EXPECT_FALSE(bar->IsHidden());
        EXPECT_EQ(element.drawX, bar->GetX());
        EXPECT_EQ(layer_->GetSpriteLayer(), bar->GetLayer());
    }
}

TEST_F(SmartScrollTest, WithoutAFrameImageTheLayoutIsTheElementsBox) {
    // No end size is given either, so the track takes up the whole width of 70.
    SMARTSCROLL& element = Make();
    element.SetSize(70, 12);
    Draw(element);
    EXPECT_EQ(70, element.contentW);
    EXPECT_EQ(12, element.contentH);
    EXPECT_EQ(70, element.TrackLength());
}

// The orientation picks one pair of keys, and a key control property replaces that pair without
// turning the element. Handled keys answer 1; the keys of the other pair answer 0 on press and on
// release and leave the value alone.
TEST_F(SmartScrollTest, DirectionKeysFollowTheOrientation) {
    struct CASE {
        const char* name;
        bool vertical;
        const char* keyControl;
        uint32_t increasing;
        uint32_t decreasing;
    };
    const CASE cases[] = {
        {"VSMARTSCROLL", true, nullptr, SMARTSCROLL::KEY_UP, SMARTSCROLL::KEY_DOWN},
        {"HSMARTSCROLL", false, nullptr, SMARTSCROLL::KEY_RIGHT, SMARTSCROLL::KEY_LEFT},
        {"vertical, HORIZONTALKEYCONTROL", true, "HORIZONTALKEYCONTROL", SMARTSCROLL::KEY_RIGHT, SMARTSCROLL::KEY_LEFT},
        {"horizontal, VERTICALKEYCONTROL", false, "VERTICALKEYCONTROL", SMARTSCROLL::KEY_UP, SMARTSCROLL::KEY_DOWN},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SMARTSCROLL& element = Make(c.vertical);
        if (c.keyControl != nullptr) SetBare(element, c.keyControl);
        Set(element, "STEP", Int(5));
        Set(element, "KEYPRESS_STEP", Int(2));
        element.SetValue(50, false);
        EXPECT_EQ(1, element.OnKeyDown(c.increasing, 0));
        // KEYPRESS_STEP counts steps, not units: 2 steps of STEP 5 move the value by 10, from 50
        // to 60.
        EXPECT_EQ(60, element.GetValue()) << "a key moves KEYPRESS_STEP steps";
        EXPECT_EQ(1, element.OnKeyUp(c.increasing, 0));
        EXPECT_EQ(1, element.OnKeyDown(c.decreasing, 0));
        EXPECT_EQ(50, element.GetValue());
        element.OnKeyUp(c.decreasing, 0);
        for (uint32_t other : {SMARTSCROLL::KEY_LEFT, SMARTSCROLL::KEY_RIGHT, SMARTSCROLL::KEY_UP, SMARTSCROLL::KEY_DOWN}) {
            if (other == c.increasing || other == c.decreasing) continue;
            EXPECT_EQ(0, element.OnKeyDown(other, 0));
            EXPECT_EQ(0, element.OnKeyUp(other, 0));
        }
        EXPECT_EQ(50, element.GetValue());
    }
}

TEST_F(SmartScrollTest, OnChangeRunsOncePerChangeThatIsWrittenBack) {
    SMARTSCROLL& element = Make();
    // The test keeps its own reference to the handler, so the recorded calls can still be read
    // after the element has taken it; Release at the end gives that reference up.
    auto* handler = new script_fakes::RECORDING_CALLABLE();
    VARIANT value;
    value.SetObject(handler);
    // Given as a UI file gives it: kept as the handler.
    EXPECT_TRUE(element.SetProperty(Atom("ONCHANGE"), value));
    value.Clear();
    // The change from no value to 5 is the first call. Setting 5 again changes nothing, and 6 is
    // set without being written back, so neither adds one. Step writes back and adds the second.
    element.SetValue(5, true);
    element.SetValue(5, true);
    element.SetValue(6, false);
    EXPECT_EQ(1u, handler->calls.size()) << "unchanged values and values not written back run nothing";
    element.Step(1);
    EXPECT_EQ(2u, handler->calls.size());
    handler->Release();
}

// A release after a key press plays the sound in both orientations, but the ONRELEASE handler runs
// for a horizontal element alone.
TEST_F(SmartScrollTest, ReleasingARepeatingKeySoundsAndRunsOnReleaseWhenHorizontal) {
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical);
        PlayedEffects().clear();
        SMARTSCROLL& element = Make(vertical);
        auto* handler = new script_fakes::RECORDING_CALLABLE();
        VARIANT value;
        value.SetObject(handler);
        element.SetAttr(Atom("ONRELEASE"), value);
        // The sound attribute names the effect to play on release; it takes the place of the
        // default one.
        value.SetString("effects.ui.custom");
        element.SetAttr(GetSoundAttributeAtom(false), value);
        value.Clear();
        const uint32_t key = vertical ? SMARTSCROLL::KEY_UP : SMARTSCROLL::KEY_RIGHT;
        element.OnKeyDown(key, 0);
        element.OnKeyUp(key, 0);
        EXPECT_EQ(vertical ? 0u : 1u, handler->calls.size());
        EXPECT_EQ((std::vector<std::string>{"effects.ui.custom"}), PlayedEffects());
        EXPECT_EQ(SMARTSCROLL::PRESS_NONE, element.GetPressState());
        // The first release has ended the press state, so a second release of the same key finds
        // nothing to end and adds no sound.
        element.OnKeyUp(key, 0);
        EXPECT_EQ(1u, PlayedEffects().size()) << "a key that is no longer repeating is quiet";
        handler->Release();
    }
}

// With MUSTENABLE the direction keys are refused until Space or Return switches them on. Either
// key toggles: the same press that enables them disables them the next time.
TEST_F(SmartScrollTest, MustEnableKeysWaitForTheActivatingKey) {
    SMARTSCROLL& element = Make(true);
    Set(element, "MUSTENABLE", Int(1));
    element.SetValue(10, false);
    EXPECT_EQ(0, element.OnKeyDown(SMARTSCROLL::KEY_UP, 0));
    EXPECT_EQ(10, element.GetValue());
    EXPECT_EQ(1, element.OnKeyDown(SMARTSCROLL::KEY_SPACE, 0));
    EXPECT_EQ(1, element.OnKeyDown(SMARTSCROLL::KEY_UP, 0));
    element.OnKeyUp(SMARTSCROLL::KEY_UP, 0);
    EXPECT_EQ(11, element.GetValue());
    EXPECT_EQ(1, element.OnKeyDown(SMARTSCROLL::KEY_RETURN, 0));
    EXPECT_EQ(0, element.OnKeyDown(SMARTSCROLL::KEY_UP, 0)) << "a second press disables the keys";
    // Enables the keys once more, so that the loss of focus has an edit mode to end.
    element.OnKeyDown(SMARTSCROLL::KEY_RETURN, 0);
    ASSERT_TRUE(element.IsInEditMode());
    element.OnFocusChanged(false);
    EXPECT_FALSE(element.IsInEditMode()) << "losing the focus disables them";
    EXPECT_EQ(0, element.OnKeyDown(SMARTSCROLL::KEY_UP, 0));
}

TEST_F(SmartScrollTest, AHeldKeyRepeatsAfterMoreThan300msAlsoAcrossTheTickWrap) {
    // The second start lies 256 ms before the 32-bit tick wraps. At start + 300 the tick reads 44,
    // and the elapsed time is still 300 if the subtraction is done in unsigned 32 bits. A signed
    // or widened comparison would break the repeat here.
    for (uint64_t start : {uint64_t(5000), uint64_t(0xFFFFFF00u)}) {
        SCOPED_TRACE(start);
        g_clock = start;
        SMARTSCROLL& element = Make(true);
        element.SetValue(100, false);
        element.OnKeyDown(SMARTSCROLL::KEY_UP, 0);
        EXPECT_EQ(101, element.GetValue());
        g_clock = start + 300;
        element.Animate(1);
        EXPECT_EQ(101, element.GetValue()) << "300 ms are not more than 300";
        // The wait counts from the last step, and each repeat starts it anew. After the step at
        // 301 the time at 500 is 199 ms later and does nothing, while 700 is 399 ms later and
        // steps to 103.
        g_clock = start + 301;
        element.Animate(1);
        EXPECT_EQ(102, element.GetValue());
        g_clock = start + 500;
        element.Animate(1);
        EXPECT_EQ(102, element.GetValue());
        g_clock = start + 700;
        element.Animate(1);
        EXPECT_EQ(103, element.GetValue());
        element.OnKeyUp(SMARTSCROLL::KEY_UP, 0);
        g_clock = start + 2000;
        element.Animate(1);
        EXPECT_EQ(103, element.GetValue()) << "released: no more steps";
    }
}

// A nonzero HORIZONTAL makes the element vertical and 0 makes it horizontal, whichever way it was
// made. Without a value the orientation it was made with returns, which is why the same bare
// property gives different answers for the two elements.
TEST_F(SmartScrollTest, HorizontalMeansVerticalAndNoValueRestoresTheTag) {
    SMARTSCROLL& element = Make(false);
    Set(element, "HORIZONTAL", Int(1));
    EXPECT_TRUE(element.IsVertical());
    SetBare(element, "HORIZONTAL");
    EXPECT_FALSE(element.IsVertical());
    Set(element, "HORIZONTAL", Int(0));
    EXPECT_FALSE(element.IsVertical());
    SMARTSCROLL& vertical = Make(true);
    Set(vertical, "HORIZONTAL", Int(0));
    EXPECT_FALSE(vertical.IsVertical());
    SetBare(vertical, "HORIZONTAL");
    EXPECT_TRUE(vertical.IsVertical());
}

// Pulls are measured from the press point at 200. The inverted run mirrors the directions, so the
// same distances must give the same values with the opposite sign.
TEST_F(SmartScrollTest, ARollerStepsOncePerPullBeyondItsSensitivity) {
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        SMARTSCROLL& element = Make(false);
        SetBare(element, "ROLLER");
        if (invert) SetBare(element, "INVERT");
        Set(element, "SPR", Narrow("?|200|20"));
        Set(element, "MAX", Int(10));
        element.SetValue(10, false);
        Draw(element);
        const int32_t up = invert ? -1 : 1;   // the increasing direction
        ASSERT_EQ(1, element.OnPointerDown(200, 60));
        // At the maximum a pull in the increasing direction is not taken at all: it answers 0, and
        // the image stays at 100 although 51 pixels exceed the sensitivity.
        EXPECT_EQ(0, element.OnPointerMove(200 + up * 51, 60)) << "at MAX an increasing pull is ignored";
        EXPECT_EQ(10, element.GetValue());
        EXPECT_EQ(100, element.GetMainSprite()->GetX());
        EXPECT_EQ(1, element.OnPointerMove(200 - up * 50, 60));
        EXPECT_EQ(10, element.GetValue()) << "50 pixels are not beyond SENSITIVITY 50";
        EXPECT_EQ(100 - up * 50, element.GetMainSprite()->GetX()) << "the image follows the pull";
        // 51 pixels exceed the sensitivity of 50, so the value goes from 10 to 9. The next move,
        // to 60 pixels, is still measured from the press point and steps again to 8, although the
        // pointer moved just 9 pixels.
        EXPECT_EQ(1, element.OnPointerMove(200 - up * 51, 60));
        EXPECT_EQ(100 - up * 51, element.GetMainSprite()->GetX()) << "then each move since the last point";
        EXPECT_EQ(9, element.GetValue());
        EXPECT_EQ(SMARTSCROLL::ROLL_DECREASING, element.GetRollDirection());
        EXPECT_EQ(1, element.OnPointerMove(200 - up * 60, 60));
        EXPECT_EQ(8, element.GetValue()) << "the press point stays: every further move steps";
        element.OnPointerUp(200 - up * 60, 60);
        EXPECT_EQ(SMARTSCROLL::ROLL_NONE, element.GetRollDirection());
    }
}

TEST_F(SmartScrollTest, AHeldRollerStepsAfterItsTimeout) {
    SMARTSCROLL& element = Make(false);
    SetBare(element, "ROLLER");
    Set(element, "MAX", Int(100));
    Set(element, "ROLLER_TIMEOUT", Int(200));
    element.SetValue(50, false);
    // The roller repeats while the input names this element as pressed, so the test sets that
    // itself; OnPointerDown alone does not stand in for it.
    screen->GetInput().SetPressed(&element);
    element.OnPointerDown(200, 60);
    // 60 pixels exceed the default sensitivity of 50 and make the first step, from 50 to 51. The
    // timeout counts from here.
    element.OnPointerMove(260, 60);
    ASSERT_EQ(51, element.GetValue());
    g_clock += 200;
    element.Animate(2);
    EXPECT_EQ(51, element.GetValue());
    // 200 ms are not more than the timeout of 200, but 201 are. The argument of Animate is the
    // number of steps, so the value goes up by 2 to 53.
    g_clock += 1;
    element.Animate(2);
    EXPECT_EQ(53, element.GetValue()) << "the frame's step count";
    screen->GetInput().SetPressed(nullptr);
    g_clock += 1000;
    element.Animate(2);
    EXPECT_EQ(53, element.GetValue()) << "only while held";
}

TEST_F(SmartScrollTest, DraggingTheThumbSetsTheValueAndSounds) {
    SMARTSCROLL& element = Make();
    SetBare(element, "SLIDER_ABOVE_FRAME");
    Set(element, "SPR", Narrow("?|220|10"));
    Set(element, "SPRIND", Narrow("?|20|10"));
    Set(element, "ENDSIZE", Int(10));
    Set(element, "MAX", Int(100));
    INT_VALUE_MODEL model;
    Set(element, "VALUEMODEL", Model(&model));
    // The bound model receives the 50 as well. The frame of 220 less two end zones of 10 is a
    // track of 200, and the thumb of 20 stands 90 into it, at 200 to 220.
    element.SetValue(50, true);
    Draw(element);
    KVUI_INPUT& input = screen->GetInput();
    input.SetPressed(&element);
    ASSERT_EQ(1, element.OnPointerDown(205, 55));   // on the thumb (200..220)
    EXPECT_EQ(SMARTSCROLL::PRESS_THUMB, element.GetPressState());
    EXPECT_TRUE(input.IsPointerCaptured());
    EXPECT_EQ((std::vector<std::string>{"effects.ui.scrollstart"}), PlayedEffects());
    // While the thumb is held the model's changes are ignored, so it does not jump away under the
    // pointer. The model keeps its 10 until the release writes the dragged value over it.
    model.Set(10);
    EXPECT_EQ(50, element.GetValue()) << "the model does not move a held thumb";
    // 120 less 100, less the end zone of 10 and half a thumb of 10, is offset 0, so the value is
    // the minimum.
    EXPECT_EQ(1, element.OnPointerMove(120, 55));
    EXPECT_EQ(0, element.GetValue());
    EXPECT_EQ(10, model.Get()) << "without DRAGABLE the drag does not write the model";
    EXPECT_EQ(1, element.OnPointerUp(120, 55));
    EXPECT_EQ(0, model.Get());
    EXPECT_EQ((std::vector<std::string>{"effects.ui.scrollstart", "effects.ui.scrollend"}), PlayedEffects());
    EXPECT_EQ(SMARTSCROLL::PRESS_NONE, element.GetPressState());

    // The end zones step and repeat; a press beside the thumb jumps.
    element.SetValue(50, true);
    // 104 lies in the end zone from 100 to 110. The press steps down once, to 49, and holding it
    // for more than 300 ms steps again, to 48.
    ASSERT_EQ(1, element.OnPointerDown(104, 55));
    EXPECT_EQ(49, element.GetValue());
    g_clock += 301;
    element.Animate(1);
    EXPECT_EQ(48, element.GetValue());
    element.OnPointerCancel(104, 55);
    // Places the thumb for the value 48 before the next press is compared with it; 300 then lies
    // beside the thumb, on the track.
    element.SyncGraphicNode();
    ASSERT_EQ(1, element.OnPointerDown(300, 55));
    EXPECT_EQ(100, element.GetValue());
    EXPECT_EQ(100, model.Get());
}

// Makes the element (at x 100) a bar of width 100 without a frame image:
// end zones of 10, a thumb of 20, so a track of 80 and a thumb travel of
// 60; range 0 to 100; laid out at the value.
void MakeBar(SMARTSCROLL& element, int32_t value) {
    element.SetSize(100, 10);
    element.SetProperty(Atom("SLIDER_ONLY"), VARIANT());
    VARIANT text = Narrow("?|20|10");
    element.SetProperty(Atom("SPRIND"), text);
    text.Clear();
    element.SetProperty(Atom("ENDSIZE"), Int(10));
    element.SetProperty(Atom("MAX"), Int(100));
    element.SetValue(value, false);
    element.Rebuild();
    element.SyncGraphicNode();
}

// Checks both directions of the mapping on a bar that starts at 100. A pointer offset p gives (p -
// 10 - 10) * 100 / 60, and a value v puts the thumb at 10 + v * 60 / 100.
TEST_F(SmartScrollTest, GeometryOfTheTrackTheThumbAndThePointer) {
    SMARTSCROLL& element = Make();
    MakeBar(element, 0);
    ASSERT_EQ(80, element.TrackLength());
    ASSERT_EQ(60, element.GetFreeLength());
    // Pointer offsets from the bar's start.
    const std::pair<int32_t, int32_t> values[] = {{50, 50}, {20, 0}, {80, 100}, {30, 17}, {0, 0}, {100, 100}, {-500, 0}};
    for (const auto& c : values) EXPECT_EQ(c.second, element.ValueAtPointer(100 + c.first)) << c.first;
    const std::pair<int32_t, int32_t> positions[] = {{0, 10}, {50, 40}, {100, 70}, {25, 25}};
    for (const auto& c : positions) EXPECT_EQ(100 + c.second, element.ThumbPosition(c.first)) << c.first;

    // A snap count rounds the offset down to a multiple of track / count.
    Set(element, "NUM_TICKS", Int(4));
    EXPECT_EQ(100 + 30, element.ThumbPosition(50));
    EXPECT_EQ(100 + 10, element.ThumbPosition(25));
    Set(element, "NUM_TICKS", Int(0));

    // Reversed: the value runs from the end.
    SetBare(element, "INVERT");
    // Offset 30 is 16.67 percent of the travel, which reversed leaves 83. The start of the travel
    // now gives the maximum, and value 25 lies 45 along the 60, at 55.
    EXPECT_EQ(83, element.ValueAtPointer(100 + 30));
    EXPECT_EQ(100, element.ValueAtPointer(100 + 20));
    EXPECT_EQ(100 + 55, element.ThumbPosition(25));

    // Large ranges keep their precision (64-bit products).
    SMARTSCROLL& wide = Make();
    wide.SetSize(100, 10);
    SetBare(wide, "SLIDER_ONLY");
    Set(wide, "SPRIND", Narrow("?|20|10"));
    Set(wide, "ENDSIZE", Int(10));
    // The range spans 4,000,000,000, which is itself more than a signed 32-bit number holds,
    // before it is multiplied by the travel of 60. Half the travel must still give exactly 0.
    Set(wide, "MIN", Int(-2000000000));
    Set(wide, "MAX", Int(2000000000));
    wide.SetValue(0, false);
    Draw(wide);
    EXPECT_EQ(0, wide.ValueAtPointer(100 + 50));
    EXPECT_EQ(2000000000, wide.ValueAtPointer(100 + 80));
    EXPECT_EQ(100 + 40, wide.ThumbPosition(0));
    EXPECT_EQ(100 + 70, wide.ThumbPosition(2000000000));

    // Without travel or range: the start of the track, the minimum.
    SMARTSCROLL& single = Make();
    single.SetSize(100, 10);
    SetBare(single, "SLIDER_ONLY");
    Set(single, "SPRIND", Narrow("?|20|10"));
    Set(single, "ENDSIZE", Int(10));
    // Minimum and maximum are both 0, so the thumb fills the track and the travel is 0. The
    // conversions must not divide by that travel or by the range.
    Set(single, "MAX", Int(0));
    single.SetValue(0, false);
    Draw(single);
    EXPECT_EQ(0, single.GetFreeLength());
    EXPECT_EQ(100 + 10, single.ThumbPosition(0));
    EXPECT_EQ(0, single.ValueAtPointer(100 + 80));
}

// Each press is judged by the part it hits. The end zones, 100 to 110 and 190 to 200, step by one.
// The track and the thumb start a drag, run ONCLICK and capture the pointer.
TEST_F(SmartScrollTest, PressesOnTheZonesTheTrackAndTheThumb) {
    // The thumb of value 50 covers 140..160.
    struct CASE {
        const char* name;
        int32_t value;
        int32_t x;
        const char* setup;   // a bare property set first, or null
        int32_t answer;
        int32_t valueAfter;
        uint8_t pressState;
        bool clicked, captured, sound;
    };
    // A zone at its limit still takes the press and enters its state though the value cannot move.
    // A press on the track centres the thumb on the pointer: 180 is offset 60 of 60, so value 100.
    // The start sound belongs to a press on the thumb itself. A roller has no zones, so 105 leaves
    // the value at 50.
    const CASE cases[] = {
        {"decrement zone at the minimum", 0, 105, nullptr, 1, 0, SMARTSCROLL::PRESS_DECREASING, false, false, false},
        {"decrement zone", 50, 105, nullptr, 1, 49, SMARTSCROLL::PRESS_DECREASING, false, false, false},
        {"increment zone", 50, 195, nullptr, 1, 51, SMARTSCROLL::PRESS_INCREASING, false, false, false},
        {"increment zone at the maximum", 100, 195, nullptr, 1, 100, SMARTSCROLL::PRESS_INCREASING, false, false,
         false},
        {"track beside the thumb", 50, 180, nullptr, 1, 100, SMARTSCROLL::PRESS_THUMB, true, true, false},
        {"track before the thumb", 50, 120, nullptr, 1, 0, SMARTSCROLL::PRESS_THUMB, true, true, false},
        {"on the thumb", 50, 150, nullptr, 1, 50, SMARTSCROLL::PRESS_THUMB, true, true, true},
        {"on the thumb without sound", 50, 150, "NOSOUND", 1, 50, SMARTSCROLL::PRESS_THUMB, true, true, false},
        {"roller", 50, 150, "ROLLER", 1, 50, SMARTSCROLL::PRESS_NONE, false, false, false},
        {"roller in a zone", 50, 105, "ROLLER", 1, 50, SMARTSCROLL::PRESS_NONE, false, false, false},
    };
    KVUI_INPUT& input = screen->GetInput();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SMARTSCROLL& element = Make();
        MakeBar(element, c.value);
        // The two setups take different ways: NOSOUND is a display bit, while ROLLER is a property
        // that changes how presses are read.
        if (c.setup != nullptr && std::string(c.setup) == "NOSOUND") element.SetDisplayBits(COMMON::NOSOUND);
        if (c.setup != nullptr && std::string(c.setup) == "ROLLER") SetBare(element, "ROLLER");
        auto* onClick = new script_fakes::RECORDING_CALLABLE();
        VARIANT handler;
        handler.SetObject(onClick);
        element.SetAttr(Atom("ONCLICK"), handler);
        handler.Clear();
        // Sounds of the previous case must not count for this one, so the list is emptied right
        // before the press.
        PlayedEffects().clear();
        input.SetPressed(&element);
        EXPECT_EQ(c.answer, element.OnPointerDown(c.x, 55));
        EXPECT_EQ(c.valueAfter, element.GetValue());
        EXPECT_EQ(c.pressState, element.GetPressState());
        EXPECT_EQ(c.clicked ? 1u : 0u, onClick->calls.size());
        EXPECT_EQ(c.captured, input.IsPointerCaptured());
        EXPECT_EQ(c.sound ? std::vector<std::string>{"effects.ui.scrollstart"} : std::vector<std::string>{},
                  PlayedEffects());
        onClick->Release();
    }

    // A bar that is disabled or hidden takes no press.
    SMARTSCROLL& disabled = Make();
    MakeBar(disabled, 50);
    // The bar is laid out first, so 150 is a point on its thumb and the refusal comes from the
    // disabled state alone.
    disabled.Disable();
    EXPECT_EQ(0, disabled.OnPointerDown(150, 55));
    EXPECT_EQ(50, disabled.GetValue());
}

// The value is taken from the point of release, even if no move was reported before it. 165 is
// offset 65 - 20 = 45 of 60, which is value 75; 150 is offset 30, which is the old value 50.
TEST_F(SmartScrollTest, AReleaseSetsTheValueOfItsPointRunsOnreleaseAndSounds) {
    struct CASE {
        const char* name;
        int32_t releaseX;
        bool silent;
        int32_t value;
    };
    const CASE cases[] = {
        {"without moving", 150, false, 50},
        {"moved", 165, false, 75},
        {"moved without sound", 165, true, 75},
    };
    KVUI_INPUT& input = screen->GetInput();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SMARTSCROLL& element = Make();
        MakeBar(element, 50);
        INT_VALUE_MODEL model;
        model.Set(50);
        Set(element, "VALUEMODEL", Model(&model));
        ASSERT_EQ(50, element.GetValue());
        if (c.silent) element.SetDisplayBits(COMMON::NOSOUND);
        auto* onRelease = new script_fakes::RECORDING_CALLABLE();
        VARIANT handler;
        handler.SetObject(onRelease);
        element.SetAttr(Atom("ONRELEASE"), handler);
        handler.Clear();
        input.SetPressed(&element);
        ASSERT_EQ(1, element.OnPointerDown(150, 55));
        // Drops the start sound of the press, so that what remains comes from the release.
        PlayedEffects().clear();
        EXPECT_EQ(1, element.OnPointerUp(c.releaseX, 55));
        EXPECT_EQ(c.value, element.GetValue());
        EXPECT_EQ(c.value, model.Get());
        // ONRELEASE runs once also when the value did not change.
        EXPECT_EQ(1u, onRelease->calls.size());
        EXPECT_EQ(c.silent ? std::vector<std::string>{} : std::vector<std::string>{"effects.ui.scrollend"},
                  PlayedEffects());
        EXPECT_EQ(SMARTSCROLL::PRESS_NONE, element.GetPressState());
        onRelease->Release();
    }
}

TEST_F(SmartScrollTest, IncvalAndDecvalStepByOneAndAnswerNothing) {
    SMARTSCROLL& element = Make();
    Set(element, "MAX", Int(10));
    Set(element, "STEP", Int(3));
    element.SetValue(5, false);
    // Each call moves by one STEP of 3: 5, 8, 5, 2. The next decrease would give -1 and is held at
    // 0, and a further one stays there. The step up then starts from 0 and gives 3.
    const std::pair<const char*, int32_t> calls[] = {{"INCVAL", 8}, {"DECVAL", 5}, {"DECVAL", 2}, {"DECVAL", 0},
                                                     {"DECVAL", 0}, {"INCVAL", 3}};
    for (const auto& call : calls) {
        VARIANT_ARRAY stack;
        CALL_ARGS frame(&stack, 0, 0, -1);
        EXPECT_EQ(0, element.CallMethod(Atom(call.first), frame)) << call.first;
        EXPECT_EQ(call.second, element.GetValue()) << call.first;
    }
}

// Removing the bindings cuts both directions: a change of the model no longer reaches the element,
// and a value set with write-back no longer reaches the model. The element's own value stays at
// 40.
TEST_F(SmartScrollTest, RemovingTheBindingsForgetsTheValueModel) {
    SMARTSCROLL& element = Make();
    INT_VALUE_MODEL model;
    Set(element, "VALUEMODEL", Model(&model));
    element.SubscribeBindings();
    model.Set(40);
    ASSERT_EQ(40, element.GetValue());
    element.RemoveAllBindings();
    EXPECT_EQ(nullptr, element.GetValueModel());
    model.Set(60);
    EXPECT_EQ(40, element.GetValue());
    element.SetValue(70, true);
    EXPECT_EQ(60, model.Get());
}

TEST_F(SmartScrollTest, HidingTheFocusTakesTheThumbsFocusFrameAway) {
    FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
    // The focus settings are shared by the whole program, so the test works on them in place and
    // puts this copy back at the end.
    const FOCUS_SETTINGS saved = settings;
    settings.visible = true;
    settings.type = FOCUS_SETTINGS::TYPE_BMP;
    SMARTSCROLL& element = Make();
    MakeBar(element, 50);
    // A thumb of four frames whose focused look is frame PHASE + 2.
    VARIANT text = Narrow("?|20|40");
    element.SetProperty(Atom("SPRIND"), text);
    text.Clear();
    // The image is 40 high; a frame height of 10 divides it into four frames, 0 to 3.
    element.GetThumbSprite()->SetFrameHeight(10);
    element.focusPhase = 2;
    element.SetStateBits(COMMON::FOCUSED);
    element.Rebuild();
    element.SyncGraphicNode();
    ASSERT_EQ(2, element.GetThumbSprite()->GetFrameIndex());
    // Clears the flag first, so that finding it set afterwards proves that HideFocus asked for the
    // new layout.
    element.ClearStateBits(COMMON::LAYOUT_DIRTY);
    element.HideFocus();
    EXPECT_EQ(0u, element.GetState() & COMMON::FOCUSED);
    EXPECT_NE(0u, element.GetState() & COMMON::LAYOUT_DIRTY) << "the thumb is laid out again";
    element.SyncGraphicNode();
    // Without the focus the thumb falls back from frame 2 to frame 0, although focusPhase is still
    // 2.
    EXPECT_EQ(0, element.GetThumbSprite()->GetFrameIndex());
    settings = saved;
}

// The frame covers 100 to 200 with end zones of 10. With a progress bar and no thumb there is
// nothing to drag, so the middle refuses presses; 110 and 189 are the first and last points of the
// part that does.
TEST_F(SmartScrollTest, ABarWithoutAThumbTakesPressesOnlyOnItsEndZones) {
    SMARTSCROLL& element = Make();
    Set(element, "SPR", Narrow("?|100|10"));
    Set(element, "SPRPRBAR", Narrow("?|100|10"));
    Set(element, "ENDSIZE", Int(10));
    Draw(element);
    const std::pair<int32_t, bool> cases[] = {{105, true}, {110, false}, {150, false}, {189, false}, {190, true}};
    for (const auto& c : cases) {
        POINTER_EVENT press(UI_EVENT_PRESS, UI_EVENT::POINTER_FLAGS, c.first, 55);
        EXPECT_EQ(c.second, element.WantsEvent(press)) << c.first;
    }
}

TEST_F(SmartScrollTest, DroppedImagesComeBackWithTheRebuildAndReleaseFreesThem) {
    SMARTSCROLL& element = Make();
    SetBare(element, "SLIDER_ABOVE_FRAME");
    Set(element, "SPR", Narrow("?|200|10"));
    Set(element, "SPRPRBAR", Narrow("?|200|10"));
    Set(element, "SPRIND", Narrow("?|20|10"));
    Set(element, "SPRIND2", Narrow("?|20|10"));
    element.SetValue(500, false);
    Draw(element);
    PTRARRAY nodes;
    // The nodes come in a fixed order: progress bar, thumb, held thumb and then the main sprite.
    element.CollectGraphicNodes(nodes);
    const std::vector<void*> expected{element.GetProgressSprite(), element.GetThumbSprite(),
                                      element.GetHeldThumbSprite(), element.GetMainSprite()};
    ASSERT_EQ(int32_t(expected.size()), nodes.GetCount());
    for (int32_t i = 0; i < nodes.GetCount(); ++i) EXPECT_EQ(expected[size_t(i)], nodes.GetAt(i)) << i;

    // Dropping unloads the images and takes the main sprite off its layer, but the sprite objects
    // stay, so the same getters can be used before and after. The DROPPED flag is set until the
    // element is drawn again.
    element.DropRendered();
    EXPECT_EQ(nullptr, element.GetMainSprite()->GetLayer());
    for (LAYER_SPRITE* sprite : {element.GetMainSprite(), element.GetProgressSprite(), element.GetThumbSprite()}) {
        EXPECT_FALSE(sprite->IsLoaded());
    }
    EXPECT_NE(0u, element.GetState() & COMMON::DROPPED);
    Draw(element);
    for (LAYER_SPRITE* sprite : {element.GetMainSprite(), element.GetProgressSprite(), element.GetThumbSprite()}) {
        EXPECT_TRUE(sprite->IsLoaded());
        EXPECT_EQ(layer_->GetSpriteLayer(), sprite->GetLayer());
    }
    EXPECT_EQ(0u, element.GetState() & COMMON::DROPPED);

    // Unlike dropping, this gives up the sprites themselves: the getters answer null from here on.
    element.ReleaseResources();
    EXPECT_TRUE(element.IsReleased());
    EXPECT_EQ(nullptr, element.GetProgressSprite());
    EXPECT_EQ(nullptr, element.GetThumbSprite());
    EXPECT_EQ(nullptr, element.GetHeldThumbSprite());
    EXPECT_EQ(nullptr, element.GetMainSprite());
}

// The element refers to an engine that belongs to another object. When the engine is destroyed the
// element's pointer must become null, or the next SetValue would use a dead engine.
TEST_F(SmartScrollTest, TheElementLetsGoOfARollingEngineThatDies) {
    SMARTSCROLL& element = Make();
    auto* owner = new PLAYER_OWNER();
    VARIANT value;
    value.SetObject(owner);
    element.SetProperty(Atom("ROLLINGENGINE"), value);
    value.Clear();
    EXPECT_EQ(owner->player.get(), element.GetRollingEngine());
    element.SetValue(20, false, false, 1);
    // Destroys the engine while its owner and the element both live on, after a value was set with
    // the engine present.
    owner->player.reset();
    EXPECT_EQ(nullptr, element.GetRollingEngine());
    // The same call as before, now without an engine, must still set the value.
    element.SetValue(30, false, false, 1);
    EXPECT_EQ(30, element.GetValue());
    owner->Release();
}

// --- The property table ---

TEST_F(SmartScrollTest, ThePropertyTableNamesEveryPropertyOnceAndTakesEach) {
    // The comparison covers order as well as content, so a property that is added, removed,
    // renamed or moved in the table needs the same change here. "VALUE" and "value" are two
    // separate entries.
    const std::vector<std::string> expected = {
        "VALUE", "value", "DRAGABLE", "SPR", "BMP", "MIN", "MAX", "LIMITS", "ENDSIZE", "SPRPRBAR", "SPRIND",
        "SPRIND2", "POSSIBLEVALUES", "MUSTENABLE", "HIDE_FULLSIZE_THUMB", "SMOOTH_THUMB_DRAG", "CLIPPED_THUMB",
        "HORIZONTAL", "ROLLINGENGINE", "VALUEMODEL", "STEP", "KEYPRESS_STEP", "NUM_TICKS", "STEP_DIVISOR",
        "SPRIND_TOP", "SPRIND_BOTTOM", "SLIDER_ABOVE_FRAME", "SLIDER_ABOVE_FRAME_SIZETHUMB",
        "SLIDER_BELOW_FRAME_SIZETHUMB", "SLIDER_BELOW_FRAME", "PROGRESSBAR", "PHASES_OF_FRAME", "ROLLER",
        "SLIDER_ONLY", "HAS_FRAME", "INVERT", "VERTICALKEYCONTROL", "HORIZONTALKEYCONTROL", "SENSITIVITY",
        "ROLLER_TIMEOUT", "ONCHANGE", "RESIZE_BMP"};
    const PROPERTY_TABLE<SMARTSCROLL>& table = SMARTSCROLL::Properties();
    std::vector<std::string> names;
    for (size_t i = 0; i < table.GetCount(); ++i) names.emplace_back(table.At(i).name);
    EXPECT_EQ(expected, names);

    INT_VALUE_MODEL model;
    auto* owner = new PLAYER_OWNER();
    for (size_t i = 0; i < table.GetCount(); ++i) {
        const PROPERTY<SMARTSCROLL>& entry = table.At(i);
        SCOPED_TRACE(entry.name);
        // Looking up the name's atom must lead back to this same entry. If a name stood in the
        // table twice, the lookup could not return both, and one of them would fail.
        EXPECT_EQ(&entry, table.Find(Atom(entry.name)));
        ASSERT_NE(nullptr, entry.set);
        // A value of the entry's type; every one is taken.
        VARIANT value;
        // Builds a value that suits the entry's type. A FLAG keeps the empty value, as a bare
        // property has none, and RESIZE_BMP needs a word it knows, where other texts can be plain
        // numbers.
        switch (entry.type) {
        case PROPERTY_TYPE::FLAG: break;
        case PROPERTY_TYPE::BOOL:
        case PROPERTY_TYPE::INT: value.SetInt(1); break;
        case PROPERTY_TYPE::TEXT: value.SetString(std::strcmp(entry.name, "RESIZE_BMP") == 0 ? "cardinal_only" : "1 2"); break;
        case PROPERTY_TYPE::IMAGE: value.SetString(""); break;
        case PROPERTY_TYPE::MODEL: value.SetPointer(&model); break;
        case PROPERTY_TYPE::OBJECT: value.SetObject(owner); break;
        case PROPERTY_TYPE::HANDLER: value.SetString("handler"); break;
        case PROPERTY_TYPE::LIST: value = container_test::Numbers({10, 20}); break;
        }
        SMARTSCROLL& element = Make();
        EXPECT_TRUE(element.SetProperty(Atom(entry.name), value));
        value.Clear();
    }
    // The elements live until TearDown, longer than the local model, so their bindings are removed
    // while the model and the owner still exist.
    for (SMARTSCROLL* element : elements_) element->RemoveAllBindings();
    owner->Release();
}

TEST_F(SmartScrollTest, ReadablePropertiesGiveBackWhatWasSet) {
    struct CASE {
        const char* name;
        // A function and not a stored value, so each case makes its own fresh VARIANT, which Set
        // then clears.
        VARIANT (*value)();
        int32_t read;
    };
    const CASE cases[] = {
        {"VALUE", [] { return Int(300); }, 300},
        {"value", [] { return Int(7); }, 7},
        {"value", [] { return Narrow("x"); }, 0},   // -1, held in the range
        {"STEP", [] { return Int(5); }, 5},
        {"STEP", [] { return Int(0); }, 1},
        {"STEP", [] { return Narrow("x"); }, 1},
    };
    const PROPERTY_TABLE<SMARTSCROLL>& table = SMARTSCROLL::Properties();
    size_t readable = 0;
    for (size_t i = 0; i < table.GetCount(); ++i) {
        // Looks for properties that can be read and demands a case for each, so a new readable
        // property fails here until one is added. "VALUE", "value" and "STEP" make up the three.
        if (table.At(i).get == nullptr) continue;
        ++readable;
        const bool covered = std::any_of(std::begin(cases), std::end(cases),
                                         [&](const CASE& c) { return std::strcmp(c.name, table.At(i).name) == 0; });
        EXPECT_TRUE(covered) << table.At(i).name;
    }
    EXPECT_EQ(3u, readable);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SMARTSCROLL& element = Make();
        Set(element, c.name, c.value());
        EXPECT_EQ(c.read, Read(element, c.name));
    }
}

// Compares the element with a second one on which the COMMON methods are called directly. Both
// must answer alike for names that the table lacks and for values that its entry turns down.
TEST_F(SmartScrollTest, NamesTheTableDoesNotTakeGoToTheElementBase) {
    struct CASE {
        const char* name;
        VARIANT (*value)();
    };
    // RESIZE_BMP is in the table, but "both", an empty text and no value are not taken by it, so
    // these go on to the base like an unknown name.
    const CASE cases[] = {
        {"VISIBLE", [] { return Int(0); }},
        {"X", [] { return Int(40); }},
        {"SMARTSCROLL_TEST_UNKNOWN", [] { return Int(3); }},
        {"RESIZE_BMP", [] { return Narrow("both"); }},
        {"RESIZE_BMP", [] { return Narrow(""); }},
        {"RESIZE_BMP", [] { return VARIANT(); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SMARTSCROLL& element = Make();
        SMARTSCROLL& base = Make();
        VARIANT value = c.value();
        const uint32_t member = Atom(c.name);
        // The qualified name skips the override in SMARTSCROLL and gives the base's own answer.
        // The read further down is compared in the same way, first by type and then, for numbers,
        // by value.
        EXPECT_EQ(base.COMMON::SetProperty(member, value), element.SetProperty(member, value));
        value.Clear();
        VARIANT fromElement;
        VARIANT fromBase;
        EXPECT_EQ(base.COMMON::GetProperty(member, fromBase), element.GetProperty(member, fromElement));
        EXPECT_EQ(fromBase.GetType(), fromElement.GetType());
        if (fromBase.GetType() == VT_INT) {
            EXPECT_EQ(fromBase.GetInt(), fromElement.GetInt());
        }
        fromElement.Clear();
        fromBase.Clear();
    }
}

}  // namespace smartscroll_test
