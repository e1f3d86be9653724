// Element blends: the BLEND... methods, the per-step channel application
// and the frame step that also pulses the focus highlight.
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/kvstring.h"
#include "config/autoconfig_store.h"
#include "config/sysconfig.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/gui.h"
#include "tests/ui/elements/element_test_support.h"
#include "ui/elements/animation/property_tween.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "tests/ui/support/test_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace common_blend_test {
namespace {

using element_test::AddElement;
using element_test::MakeLayer;
using element_test::RECORDING_SCREEN;
using ui_test::Double;
using ui_test::Int;

// Calls an element method the way a script would, with the arguments on a stack and a frame
// describing where they start and how many there are. Each argument is cleared once its copy is on
// the stack. Clearing empties the value but does not shrink the vector, so the count taken
// afterwards is still right.
int32_t Call(COMMON& element, uint32_t atom, std::vector<VARIANT> arguments) {
    VARIANT_ARRAY stack;
    for (VARIANT& argument : arguments) {
        stack.AddCopy(argument);
        argument.Clear();
    }
    CALL_ARGS frame(&stack, 0, int32_t(arguments.size()), -1);
    return element.CallMethod(atom, frame);
}

// A configuration with "interface"/"blendeffect" given (nothing: absent);
// the effect is read again at the next blend.
class BLEND_EFFECT {
public:
    // The default blend mode is remembered once read, so it has to be forgotten after the new
    // setting is stored. Otherwise the next blend would go on with the mode of an earlier
    // configuration.
    explicit BLEND_EFFECT(const char16_t* effect) {
        if (effect != nullptr) {
            // The guard lives just inside this block, so it is gone before the mode is forgotten
            // below.
            AUTOCONFIG_GUARD guard = config_.LockAutoConfig();
            guard.GetStore()->SetValue(WSTRING::ConstructCopy(u"interface"), WSTRING::ConstructCopy(u"blendeffect"),
                                       WSTRING::ConstructCopy(effect));
        }
        ForgetDefaultBlendMode();
    }
    // Forgets the mode once more, so a later test does not inherit the one configured here.
    ~BLEND_EFFECT() { ForgetDefaultBlendMode(); }

private:
    SYSCONFIG config_;
};

// Gives each test a layer with one element and the linear effect, whose values in between can be
// computed by hand.
class CommonBlendTest : public testing::Test {
protected:
    void SetUp() override {
        layer_ = MakeLayer(400, 300);
        element_ = AddElement(*layer_);
        // Starts at draw position 0, 0 with Z 10, so the expected steps can be written as plain
        // numbers.
        element_->SetDrawPosition(0, 0, 10);
    }
    void TearDown() override {
        layer_->Release();
        // The double size setting is shared by the whole program and one test turns it on.
        // Resetting it here keeps the other tests at single size even if that test fails halfway.
        SetUiDoubleSize(false);
    }
    // The draw x, draw y, Z, zoom X, phase ... after each single step.
    std::vector<int32_t> Steps(int32_t count, int32_t (*read)(const COMMON&)) {
        // Advances one step at a time and notes the value after each, which shows the path of a
        // blend and not just its end.
        std::vector<int32_t> values;
        for (int32_t i = 0; i < count; ++i) {
            element_->Animate(1);
            values.push_back(read(*element_));
        }
        return values;
    }

    // Members are built in this order before SetUp runs and destroyed in reverse after TearDown,
    // so the screen and the blend setting are in place for the layer's whole life.
    RECORDING_SCREEN screen_;
    BLEND_EFFECT linear_{u"0"};
    KVUI_LAYER* layer_ = nullptr;
    COMMON* element_ = nullptr;
};

TEST_F(CommonBlendTest, LinearBlendsLandExactlyOnTheirEnd) {
    EXPECT_EQ(Call(*element_, ATOM_EL_BLENDX, {Int(100), Int(3)}), 0);
    const PROPERTY_TWEEN* channel = element_->GetBlendChannel(COMMON::BLEND_DRAW_X);
    ASSERT_NE(channel, nullptr);
    // Speeds are 16.16 and the division drops a remainder: 6553600 / 3 = 2184533, remainder 1.
    EXPECT_EQ(channel->speed, 100 * 65536 / 3);
    // The remainder of the division is added before the first step, which is what makes the last
    // step exact: 1 + 3 * 2184533 = 6553600, which is 100. Without it the sum would end at 6553599
    // and be cut to 99.
    EXPECT_EQ(channel->current, 1);
    EXPECT_EQ(channel->remaining, 3);
    EXPECT_EQ(channel->elapsed, 1);
    EXPECT_NE(element_->GetDisplay() & COMMON::BLENDING, 0u);
    EXPECT_EQ(Steps(3, [](const COMMON& e) { return int32_t(e.drawX); }), (std::vector<int32_t>{33, 66, 100}));

    Call(*element_, ATOM_EL_BLENDPHASE, {Int(3), Int(4)});
    channel = element_->GetBlendChannel(COMMON::BLEND_PHASE);
    // One below 4 * 65536, the highest value that still reads as phase 3. Phases are cut to whole
    // numbers, so this end gives the last phase its share of the time instead of a single moment.
    EXPECT_EQ(channel->end, 262143);
    EXPECT_EQ(channel->speed, 65535);
    // Again the remainder: 262143 / 4 = 65535, remainder 3. The steps are then 65538, 131073,
    // 196608 and 262143, which are cut to the phases 1, 2, 3 and 3.
    EXPECT_EQ(channel->current, 3);
    EXPECT_EQ(Steps(4, [](const COMMON& e) { return int32_t(e.phase); }), (std::vector<int32_t>{1, 2, 3, 3}));

    Call(*element_, ATOM_EL_BLENDROTATE, {Double(90.0), Int(2)});
    Steps(2, [](const COMMON& e) { return e.rotation; });
    // Rotation keeps its 16.16 form in the element: 90 * 65536 = 5898240.
    EXPECT_EQ(element_->rotation, 5898240);
}

TEST_F(CommonBlendTest, StepsBelowOneCountAsOne) {
    for (int32_t steps : {0, -5}) {
        // The end depends on the step count, 50 for 0 and 45 for -5, so the second blend has a
        // distance to cover and cannot pass by standing still.
        Call(*element_, ATOM_EL_BLENDY, {Int(50 + steps), Int(steps)});
        EXPECT_EQ(Steps(1, [](const COMMON& e) { return int32_t(e.drawY); }), (std::vector<int32_t>{50 + steps}));
    }
}

TEST_F(CommonBlendTest, StartsTakeTheirArgumentsAndCurrentValues) {
    // X and Y differ from the draw position, since the relative blends further down have to end at
    // these two and not at where the element is drawn now.
    element_->x = 40;
    element_->y = 60;
    element_->w = 10;
    // BLENDPOS with y -1 leaves the vertical position alone.
    Call(*element_, ATOM_EL_BLENDPOS, {Int(10), Int(-1), Int(20), Int(2)});
    EXPECT_FALSE(element_->GetBlendChannel(COMMON::BLEND_DRAW_Y)->IsRunning());
    element_->Animate(2);
    EXPECT_EQ(element_->drawX, 10);
    EXPECT_EQ(element_->drawY, 0);
    EXPECT_EQ(element_->z, 20);

    // The zoom form with three arguments sets the zoom first.
    Call(*element_, ATOM_EL_BLENDZOOM, {Int(512), Int(2048), Int(2)});
    // Both zooms are checked before any frame has run, so the starting value must have been
    // written by the call itself.
    EXPECT_EQ(element_->zoomX, 512);
    EXPECT_EQ(element_->zoomY, 512);
    element_->Animate(1);
    // Halfway between 512 and 2048: 512 + 1536 / 2 = 1280.
    EXPECT_EQ(element_->zoomX, 1280);
    element_->Animate(1);
    EXPECT_EQ(element_->zoomY, 2048);
    Call(*element_, ATOM_EL_BLENDZOOMX, {Int(1024), Int(1)});
    element_->Animate(1);
    EXPECT_EQ(element_->zoomX, 1024);
    EXPECT_EQ(element_->zoomY, 2048);

    // Three alpha arguments set the level first; the inherit bit goes.
    element_->SetAlphaInherited(true);
    Call(*element_, ATOM_EL_BLENDALPHA, {Int(8), Int(24), Int(2)});
    EXPECT_EQ(element_->GetDisplay() & COMMON::ALPHA_MASK, 8u);
    EXPECT_EQ(element_->GetDisplay() & COMMON::ALPHA_INHERITED, 0u);
    element_->Animate(2);
    EXPECT_EQ(element_->GetDisplay() & COMMON::ALPHA_MASK, 24u);

    // Relative blends come from an offset back to X and Y.
    Call(*element_, ATOM_EL_BLENDRELX, {Int(30), Int(3)});
    EXPECT_EQ(element_->drawX, 40);
    // The channel starts at X plus the offset, 40 + 30 = 70, while the draw x of the element
    // already reads 40.
    EXPECT_EQ(element_->GetBlendChannel(COMMON::BLEND_DRAW_X)->start, 70 * 65536);
    Call(*element_, ATOM_EL_BLENDFROMPOS, {Int(0), Int(0), Int(3)});
    element_->Animate(3);
    EXPECT_EQ(element_->drawX, 40);
    EXPECT_EQ(element_->drawY, 60);

    Call(*element_, ATOM_EL_BLENDW, {Int(30), Int(2)});
    element_->Animate(2);
    EXPECT_EQ(element_->w, 30);
}

// With double size on, positions, Z and heights are doubled as the blend starts: an X of 10 gives
// a channel end of 20 in 16.16. The values are read from the channels directly, so no frame is
// needed.
TEST_F(CommonBlendTest, DoubleSizeBlendsDoubleEveryPixelValue) {
    SetUiDoubleSize(true);
    Call(*element_, ATOM_EL_BLENDPOS, {Int(10), Int(5), Int(7), Int(1)});
    EXPECT_EQ(element_->GetBlendChannel(COMMON::BLEND_DRAW_X)->end, 20 * 65536);
    EXPECT_EQ(element_->GetBlendChannel(COMMON::BLEND_DRAW_Y)->end, 10 * 65536);
    EXPECT_EQ(element_->GetBlendChannel(COMMON::BLEND_Z)->end, 14 * 65536);
    Call(*element_, ATOM_EL_BLENDH, {Int(12), Int(1)});
    EXPECT_EQ(element_->GetBlendChannel(COMMON::BLEND_H)->end, 24 * 65536);
    Call(*element_, ATOM_EL_BLENDZOOM, {Int(2048), Int(1)});   // zooms are not pixels
    EXPECT_EQ(element_->GetBlendChannel(COMMON::BLEND_ZOOM_X)->end, 2048 * 65536);
}

// A blend of 2 steps has landed after Animate(2), but BLENDING stays until the third step finds
// nothing running. That last step must not mark the layout again, or an element at rest would
// cause one more layout.
TEST_F(CommonBlendTest, AnimateKeepsBlendingUntilAPassFindsEveryChannelIdle) {
    Call(*element_, ATOM_EL_BLENDX, {Int(10), Int(2)});
    // Starting a blend may leave marks of its own, so they are cleared to let the checks below see
    // what Animate sets.
    element_->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    element_->Animate(2);
    EXPECT_NE(element_->GetDisplay() & COMMON::BLENDING, 0u);
    EXPECT_NE(element_->GetState() & COMMON::LAYOUT_DIRTY, 0u);
    EXPECT_EQ(element_->GetState() & COMMON::DIRTY, 0u);   // a move is no new size
    element_->ClearStateBits(COMMON::LAYOUT_DIRTY);
    element_->Animate(1);
    EXPECT_EQ(element_->GetDisplay() & COMMON::BLENDING, 0u);
    EXPECT_EQ(element_->GetState() & COMMON::LAYOUT_DIRTY, 0u);

    // A size channel marks the element dirty as well.
    Call(*element_, ATOM_EL_BLENDH, {Int(40), Int(4)});
    element_->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    element_->Animate(1);
    EXPECT_NE(element_->GetState() & COMMON::DIRTY, 0u);
    EXPECT_NE(element_->GetState() & COMMON::LAYOUT_DIRTY, 0u);

    // Without advancing, the running channels are applied as they stand.
    bool sizeChanged = false;
    const int32_t before = element_->h;
    // The height is overwritten by hand, and the call with advance false has to restore it from
    // the channel. That the old value returns shows the channel was applied without moving on.
    element_->h = 0;
    EXPECT_TRUE(element_->ApplyBlendChannels(&sizeChanged, false));
    EXPECT_TRUE(sizeChanged);
    EXPECT_EQ(element_->h, before);
}

TEST_F(CommonBlendTest, TheLayersFrameStepsItsElements) {
    Call(*element_, ATOM_EL_BLENDX, {Int(10), Int(1)});
    TIMER_PAYLOAD frame{0, 1, nullptr};
    // Goes through the layer instead of the element, so the layer has to hand its frame on to its
    // children. One tick is enough to land a blend of one step.
    layer_->Tick(frame);
    EXPECT_EQ(element_->drawX, 10);
}

// Whatever curve is configured, the last step must meet the end exactly, so the same blend to 100
// in 5 steps is run under each effect and just its end is compared.
TEST(CommonBlendDefault, EveryEffectLandsOnTheEnd) {
    for (const char16_t* effect : {static_cast<const char16_t*>(nullptr), u"2", u"6", u"4"}) {
        // Made anew in each round and destroyed at its end, so the mode is forgotten between the
        // effects.
        BLEND_EFFECT configured(effect);
        KVUI_LAYER* layer = MakeLayer(100, 100);
        COMMON* element = AddElement(*layer);
        element->SetDrawPosition(0, 0, 10);
        Call(*element, ATOM_EL_BLENDX, {Int(100), Int(5)});
        // The mode is the digit of the setting, so "6" gives 6. Without a setting the mode is 4.
        EXPECT_EQ(element->GetBlendChannel(COMMON::BLEND_DRAW_X)->mode, effect == nullptr ? 4 : effect[0] - u'0');
        element->Animate(5);
        EXPECT_EQ(element->drawX, 100);
        layer->Release();
    }
}

TEST(CommonFocusPulse, TheHighlightPulsesWithTheProgramWideCounter) {
    RECORDING_SCREEN screen;
    // The focus settings are in place before the highlight is built, because both building and
    // pulsing take place under them.
    screen.focus.visible = true;
    screen.focus.type = FOCUS_SETTINGS::TYPE_COLOR;
    screen.focus.highlightMode = 1;
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* element = AddElement(*layer);
    auto sprite = std::make_unique<LAYER_SPRITE>(true);
    sprite->CreateRectangle(20, 10, true, 0x1234, false, 0);
    element->SetMainSprite(std::move(sprite));
    element->w = 20;
    element->h = 10;
    ASSERT_TRUE(element->Rebuild());
    element->BuildFocusHighlight();
    LAYER_SPRITE* highlight = element->GetFocusSprite();
    ASSERT_NE(highlight, nullptr);
    // Gives the pulse a known top level of 32, so each count away from the top changes the alpha
    // by 2.
    highlight->SetAlpha(32);

    // The counter is shared by the whole program and may have been moved by earlier tests, so it
    // is put at the top of the pulse first.
    SetFocusPulseCounter(0);
    const struct {
        int32_t steps;
        uint8_t alpha;
    } pulses[] = {{8, 16}, {8, 0}, {16, 32}, {4, 24}};
    for (const auto& pulse : pulses) {
        element->ClearStateBits(COMMON::LAYOUT_DIRTY);
        element->Animate(pulse.steps);
        EXPECT_EQ(highlight->GetAlpha(), pulse.alpha) << GetFocusPulseCounter();
        // Cleared before each step above, so every pulse has to mark the layout itself for the new
        // alpha to be shown.
        EXPECT_NE(element->GetState() & COMMON::LAYOUT_DIRTY, 0u);
    }
    EXPECT_EQ(GetFocusPulseCounter(), 36);

    // Another highlight mode leaves the highlight alone.
    screen.focus.highlightMode = 2;
    element->Animate(8);
    EXPECT_EQ(highlight->GetAlpha(), 24);
    // The counter stands still as well, so the highlight mode decides about the counting and not
    // just about the alpha.
    EXPECT_EQ(GetFocusPulseCounter(), 36);
    layer->Release();
}

}  // namespace
}  // namespace common_blend_test
