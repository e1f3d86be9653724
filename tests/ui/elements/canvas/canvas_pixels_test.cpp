// A canvas stroke drawn with its layer onto a frame buffer of the test: the
// ink shows in the element's colour along the stroke, and nowhere else.
#include "basic/static_atom.h"
#include "tests/ui/support/layer_canvas.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/canvas/canvas.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace canvas_pixels_test {
namespace {

constexpr int32_t SCREEN_W = 80;
constexpr int32_t SCREEN_H = 60;
constexpr uint16_t RED = 0xF800;
constexpr uint16_t GREEN = 0x07E0;

using ui_test::Int;
using ui_test::Set;

TEST(CanvasPixelsTest, InkShowsInTheElementsColourAlongTheStrokeOnly) {
    ui_test::LAYER_CANVAS screen(SCREEN_W, SCREEN_H);
    KVUI_LAYER* layer = &screen.Layer();
    auto* canvas = new CANVAS(layer);
    canvas->SetParent(layer);
    layer->AddChild(canvas);
    canvas->x = canvas->drawX = 10;
    canvas->y = canvas->drawY = 10;
    canvas->w = 40;
    canvas->h = 30;
    Set(*canvas, ATOM_EL_COLOR, Int(RED));
    Set(*canvas, InternStatic("AUTOINSERTDELAY"), Int(0));
    canvas->UpdateFocusHighlight();
    canvas->OnPointerDown(15, 20);
    canvas->OnPointerMove(40, 20);
    canvas->OnPointerUp(40, 20);
    canvas->SyncGraphicNode();

    screen.Draw(GREEN);
    const auto at = [&screen](int32_t x, int32_t y) { return screen.At(x, y); };

    // Canvas (5, 10) to (30, 10) is the screen's (15, 20) to (40, 20).
    for (int32_t x = 15; x <= 40; ++x) EXPECT_EQ(at(x, 20), RED) << x;
    int32_t touched = 0;
    for (int32_t y = 0; y < SCREEN_H; ++y) {
        for (int32_t x = 0; x < SCREEN_W; ++x) {
            if (at(x, y) == GREEN) continue;
            ++touched;
            EXPECT_TRUE(x >= 13 && x <= 42 && y >= 18 && y <= 22) << "ink at " << x << "," << y;
        }
    }
    EXPECT_GT(touched, 26 * 2);
}

}  // namespace
}  // namespace canvas_pixels_test
