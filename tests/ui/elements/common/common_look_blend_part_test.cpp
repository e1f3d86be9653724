// The look part's blends on their own: the channels it keeps are written
// back into the element it is given, and a frame stops the element
// blending once a pass finds every channel idle.
#include "tests/ui/elements/element_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/common/common_look.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

#include <functional>

namespace common_look_blend_part_test {
namespace {

using element_test::AddElement;
using element_test::MakeLayer;

// Runs a one-step blend per channel and reads back the field that channel belongs to. The look is
// a separate object from the element, so the values must reach the element through the reference
// passed to ApplyBlendChannels.
TEST(CommonLookBlendPart, EachChannelLandsInItsOwnFieldOfTheElement) {
    struct CASE {
        const char* what;
        int32_t channel;
        int32_t end;
        // Alpha sits in the low bits of the display word and the others in plain fields, so each
        // case brings its own reader and widens the result to int32_t.
        std::function<int32_t(const COMMON&)> read;
        int32_t expected;
        // True for width and height alone. Moving, zooming, fading or turning the element must not
        // report a new size.
        bool sizeChanged;
    };
    // StartBlendInt takes whole numbers, and the fields receive whole numbers again, except
    // rotation, which keeps its fraction bits: an end of 3 arrives as 3 << 16, that is 196608.
    const CASE cases[] = {
        {"draw x", COMMON::BLEND_DRAW_X, 33, [](const COMMON& e) { return e.drawX; }, 33, false},
        {"draw y", COMMON::BLEND_DRAW_Y, 44, [](const COMMON& e) { return e.drawY; }, 44, false},
        {"z", COMMON::BLEND_Z, 7, [](const COMMON& e) { return e.z; }, 7, false},
        {"zoom x", COMMON::BLEND_ZOOM_X, 512, [](const COMMON& e) { return e.zoomX; }, 512, false},
        {"zoom y", COMMON::BLEND_ZOOM_Y, 2048, [](const COMMON& e) { return e.zoomY; }, 2048, false},
        {"alpha", COMMON::BLEND_ALPHA, 20,
         [](const COMMON& e) { return int32_t(e.GetDisplay() & COMMON::ALPHA_MASK); }, 20, false},
        {"rotation keeps 16.16", COMMON::BLEND_ROTATION, 3, [](const COMMON& e) { return e.rotation; }, 3 << 16,
         false},
        {"phase", COMMON::BLEND_PHASE, 5, [](const COMMON& e) { return e.phase; }, 5, false},
        {"width", COMMON::BLEND_W, 60, [](const COMMON& e) { return e.w; }, 60, true},
        {"height", COMMON::BLEND_H, 30, [](const COMMON& e) { return e.h; }, 30, true},
    };
    for (const CASE& c : cases) {
        KVUI_LAYER* layer = MakeLayer(200, 100);
        COMMON* element = AddElement(*layer);
        COMMON_LOOK look;
        // A single step makes the first advancing pass land exactly on the end value, so no
        // rounding on the way enters the comparison.
        look.StartBlendInt(c.channel, 0, c.end, 1);
        // Starts as true so that the call below has to write false itself. A call that left the
        // argument untouched would fail the check.
        bool sizeChanged = true;
        EXPECT_FALSE(look.ApplyBlendChannels(*element, &sizeChanged, true, nullptr)) << c.what << ": not blending";
        EXPECT_FALSE(sizeChanged) << c.what;
        // The channel was already running during the refused call. This bit is the one thing
        // changed before the second call, so it alone decides whether the channels are applied.
        element->SetDisplayBits(COMMON::BLENDING);
        EXPECT_TRUE(look.ApplyBlendChannels(*element, &sizeChanged, true, nullptr)) << c.what;
        EXPECT_EQ(c.read(*element), c.expected) << c.what;
        EXPECT_EQ(sizeChanged, c.sizeChanged) << c.what;
        layer->Release();
    }
}

// Landing and ending are separate. The pass that reaches the end value still counts as running,
// and one more pass has to find the channel idle before BLENDING is cleared. A blend of 4 steps
// therefore needs 5 frame steps to end, and a blend of 1 needs 2.
TEST(CommonLookBlendPart, AFrameEndsTheBlendingOnlyWhenEveryChannelIsIdle) {
    const struct {
        int32_t blendSteps;
        int32_t frameSteps;
        bool stillBlending;
        // A value of -1 means there is no exact width to expect. The checks below then use a
        // range, or an unchanged 0 when no step was run.
        int32_t width;
    } cases[] = {
        {1, 1, true, 40},   // landed, but no pass has found it idle yet
        {1, 2, false, 40},
        {4, 2, true, -1},   // under way: somewhere between
        {4, 5, false, 40},
        {1, 0, true, -1},   // no steps, nothing runs
    };
    for (const auto& c : cases) {
        KVUI_LAYER* layer = MakeLayer(200, 100);
        COMMON* element = AddElement(*layer);
        // A known starting width, so the case with no frame steps can show that nothing was
        // written.
        element->w = 0;
        COMMON_LOOK look;
        look.StartBlendInt(COMMON::BLEND_W, 0, 40, c.blendSteps);
        element->SetDisplayBits(COMMON::BLENDING);
        // With 1 blend step and 2 frame steps, the first pass writes 40 and the second finds the
        // channel idle and clears the bit, while the width stays at 40.
        look.Animate(*element, c.frameSteps);
        EXPECT_EQ((element->GetDisplay() & COMMON::BLENDING) != 0, c.stillBlending)
            << c.blendSteps << " " << c.frameSteps;
        if (c.width >= 0) {
            EXPECT_EQ(element->w, c.width) << c.blendSteps << " " << c.frameSteps;
        } else if (c.frameSteps > 0) {
            // Two of four steps are done here, so the width must have left 0 without having
            // reached 40. The exact value is left open because the blend's curve is not fixed by
            // this test.
            EXPECT_GT(element->w, 0);
            EXPECT_LT(element->w, 40);
        } else {
            EXPECT_EQ(element->w, 0);
        }
        layer->Release();
    }
}

}  // namespace
}  // namespace common_look_blend_part_test
