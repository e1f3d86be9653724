/*
 * Checks the models and commands a vector layer offers by name to data binding, against the state
 * of the layer, its scroll model and its animation player. Each test starts from one layer with a
 * known scroll range, fetches a member through the layer's model node, then writes or invokes it
 * and reads the effect on the layer, or the other way round. Expected positions rest on the
 * layer's height and the one element placed in it.
 */
#include <gtest/gtest.h>

#include "basic/some_model.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "tests/ui/screen/vector_layer_fixture.h"
#include "ui/screen/ui_model_node.h"

namespace vector_layer_models_test {

using BOOL_MODEL = SOME_MODEL<bool, MODEL_KIND_BOOL>;

class VectorLayerModelsTest : public screen_test::VECTOR_LAYER_TEST {
protected:
    // The element ends at 280 + 20 = 300 and the layer shows 100, which leaves 200 to scroll. The
    // range needs the element in place before Relayout. Smooth paging is turned off so that a page
    // command reaches its target at once, without the timer being fired.
    void SetUp() override {
        VECTOR_LAYER_TEST::SetUp();
        layer = MakeVector(50, 100);
        AddElement(*layer, 0, 280, 50, 20);
        layer->Relayout();   // scrolls in [0, 200]
        SetInt(*layer, "SMOOTHPAGEING", 0);
    }
    // A missing name gives null, which the cast keeps, so tests can check the result; the type
    // behind the name is not checked.
    INT_MODEL* Int(const char* name) { return static_cast<INT_MODEL*>(Member(*layer, name)); }
    BOOL_MODEL* Bool(const char* name) { return static_cast<BOOL_MODEL*>(Member(*layer, name)); }
    // A failed assertion here leaves only this helper: the calling test goes on to its next line.
    void Run(const char* name, VARIANT_ARRAY& arguments) {
        IMODEL* command = Member(*layer, name);
        ASSERT_NE(command, nullptr) << name;
        ASSERT_EQ(command->GetKind(), MODEL_KIND_CALL) << name;
        Invoke(command, arguments);
    }
    void Run(const char* name) {
        VARIANT_ARRAY none;
        Run(name, none);
    }
    int32_t Value() const { return layer->GetScrollModel().GetValue(); }

    VECTOR_LAYER* layer = nullptr;
};

// The watched count rises by one on the first GetModel, and a second call returns the same node.
// Some names share a model: can_scroll_down and nextpage_valid are both the scroll model's own
// can-increase model.
TEST_F(VectorLayerModelsTest, OneNodePerLayerKeptUntilTheLayerDies) {
    UI_MODEL_NODE* ui = screen->GetUiNode();
    const size_t before = ui->GetWatchedCount();
    IMODEL* node = layer->GetModel();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(layer->GetModel(), node);
    EXPECT_EQ(ui->FindWatched(layer), node);
    EXPECT_EQ(ui->GetWatchedCount(), before + 1);
    EXPECT_EQ(Member(*layer, "scroll_pos"), &layer->GetScrollModel());
    EXPECT_EQ(Member(*layer, "can_scroll_down"), layer->GetScrollModel().GetCanIncreaseModel());
    EXPECT_EQ(Member(*layer, "nextpage_valid"), layer->GetScrollModel().GetCanIncreaseModel());
    EXPECT_EQ(Member(*layer, "can_scroll_up"), layer->GetScrollModel().GetCanDecreaseModel());
    EXPECT_EQ(Member(*layer, "no_such_member"), nullptr);
    // Made ones are kept by the node.
    EXPECT_EQ(Member(*layer, "manual_scroll_speed"), Member(*layer, "manual_scroll_speed"));
    Run("nextpage");

    // Dropping the fixture's hold ends the layer and takes its node off the watched list. The
    // layer pointer dangles from here on, so only the UI node may be used.
    layers.clear();
    EXPECT_EQ(ui->GetWatchedCount(), before);
}

// Writes through the model are filtered: 0 and -3 leave the speed at 5. The layer's own setter
// takes 0, and the model then reads it back.
TEST_F(VectorLayerModelsTest, ManualScrollSpeed) {
    INT_MODEL* speed = Int("manual_scroll_speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->Get(), 4);   // 25 / 6
    speed->Set(5);
    EXPECT_EQ(layer->GetScrollSpeed(), 5);
    speed->Set(0);
    EXPECT_EQ(layer->GetScrollSpeed(), 5);
    speed->Set(-3);
    EXPECT_EQ(layer->GetScrollSpeed(), 5);
    layer->SetScrollSpeed(0);
    EXPECT_EQ(speed->Get(), 0);
}

// Linear reads true when bit 0x40 is clear. Setting true takes that bit off, 0xC5 to 0x85, and
// leaves the others alone; setting false changes nothing, so 0x45 stays 0x45.
TEST_F(VectorLayerModelsTest, ManualScrollLinearOnlySetsTheDeceleratingMode) {
    BOOL_MODEL* linear = Bool("manual_scroll_linear");
    ASSERT_NE(linear, nullptr);
    layer->SetVectorFlags(0xC5);
    EXPECT_FALSE(linear->Get());
    linear->Set(true);
    EXPECT_EQ(layer->GetVectorFlags(), 0x85);
    EXPECT_TRUE(linear->Get());
    layer->SetVectorFlags(0x45);
    linear->Set(false);
    EXPECT_EQ(layer->GetVectorFlags(), 0x45);
    // True, then false, still reads true.
    linear->Set(true);
    linear->Set(false);
    EXPECT_TRUE(linear->Get());
    EXPECT_TRUE(layer->IsManualScrollLinear());
    layer->SetManualScrollLinear(false);
    EXPECT_TRUE(layer->IsManualScrollLinear());
}

TEST_F(VectorLayerModelsTest, AutopageModelReadsAndSetsTheMode) {
    INT_MODEL* autopage = Int("autopage");
    ASSERT_NE(autopage, nullptr);
    autopage->Set(2);
    EXPECT_EQ(layer->GetAutopage(), 2);
    EXPECT_EQ(autopage->Get(), 2);
    // Setting the mode is enough to give the player a step, which makes is_grabbed true until
    // scroll_off removes it.
    EXPECT_NE(layer->GetPlayer()->GetStep(), nullptr);
    EXPECT_EQ(Member(*layer, "is_grabbed"), &layer->GetPlayer()->GetActiveModel());
    EXPECT_TRUE(Bool("is_grabbed")->Get());
    EXPECT_EQ(Member(*layer, "is_fast"), &layer->GetPlayer()->GetFastModel());
    Run("scroll_off");
    EXPECT_EQ(layer->GetPlayer()->GetStep(), nullptr);
}

// With argument 1 the scroll commands move by one page, the layer's height of 100: 150 goes to 50
// and 20 to 120. With 0 or no argument they run to the end of the range, 0 or 200. The starts are
// chosen so that a page stays inside the range and can't be mistaken for a jump to the end.
TEST_F(VectorLayerModelsTest, ScrollCommands) {
    const struct {
        const char* command;
        int32_t start;
        int arguments;   // -1: none, else the boolean argument
        int32_t value;
    } cases[] = {
        {"on_scroll_up", 150, 0, 0},     {"on_scroll_up", 150, 1, 50},    {"on_scroll_up", 150, -1, 0},
        {"on_scroll_down", 20, 0, 200},  {"on_scroll_down", 20, 1, 120},  {"nextpage", 20, -1, 120},
        {"prevpage", 150, -1, 50},
    };
    for (const auto& c : cases) {
        layer->GetScrollModel().SetValue(c.start);
        VARIANT_ARRAY arguments;
        if (c.arguments >= 0) arguments.AddEmpty()->SetInt(c.arguments);
        Run(c.command, arguments);
        EXPECT_EQ(Value(), c.value) << c.command << " " << c.arguments;
    }
}

// The same two command models are asked at both ends, so their validity must follow the scroll
// position without being fetched again.
TEST_F(VectorLayerModelsTest, PageCommandsAreEnabledByTheEdgeModels) {
    auto* next = static_cast<CALL_MODEL*>(Member(*layer, "nextpage"));
    auto* prev = static_cast<CALL_MODEL*>(Member(*layer, "prevpage"));
    layer->GetScrollModel().SetValue(0);
    EXPECT_TRUE(next->IsValid());
    EXPECT_FALSE(prev->IsValid());
    layer->GetScrollModel().SetValue(200);
    EXPECT_FALSE(next->IsValid());
    EXPECT_TRUE(prev->IsValid());
}

// The first argument is the speed, the second the delay: 2 puts the start 100 ticks ahead, 50 for
// each unit. The limit is the far end of the range, 200. A speed of 0 with no delay removes the
// running step.
TEST_F(VectorLayerModelsTest, AutoscrollCommandTakesSpeedAndDelay) {
    VARIANT_ARRAY arguments;
    arguments.AddEmpty()->SetInt(5);
    arguments.AddEmpty()->SetInt(2);
    Run("autoscroll", arguments);
    ANIMATION_STEP* step = layer->GetPlayer()->GetStep();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->limit, 200);
    EXPECT_EQ(step->startTick, timers.Now() + 100);
    // A negative delay starts at once instead of wrapping round.
    VARIANT_ARRAY negative;
    negative.AddEmpty()->SetInt(5);
    negative.AddEmpty()->SetInt(-3);
    Run("autoscroll", negative);
    ASSERT_NE(layer->GetPlayer()->GetStep(), nullptr);
    EXPECT_EQ(layer->GetPlayer()->GetStep()->startTick, timers.Now());
    VARIANT_ARRAY stop;
    stop.AddEmpty()->SetInt(0);
    Run("autoscroll", stop);
    EXPECT_EQ(layer->GetPlayer()->GetStep(), nullptr);
}

}  // namespace vector_layer_models_test
