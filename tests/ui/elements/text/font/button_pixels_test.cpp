// Buttons drawn onto a frame buffer of the test: the frame of a 3-frame
// background strip (grey, green, dark) follows the press and the disabled
// state, the label moves by CLICKED_DX while pressed, and a button without
// a background draws nothing but still takes presses in its box.
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "tests/ui/support/dejavu_canvas.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/button/button.h"
#include "ui/elements/button/button_atoms.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/text/text_atoms.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace button_pixels_test {
namespace {

using ui_test::Int;
using ui_test::Set;

// Draws real buttons into the fixture's layer and checks single pixels of the canvas. AddButton
// makes the button, GiveStrip gives it a background bitmap, and Draw brings the button's sprites
// up to date before the layer is painted on black. A press, release or disable shows in At() only
// after another Draw, so the tests draw again between a state change and the pixel they read.
constexpr int32_t SCREEN_W = 160;
constexpr int32_t SCREEN_H = 80;
constexpr int32_t STRIP_W = 60;
constexpr int32_t FRAME_H = 30;
constexpr uint16_t BLACK = 0x0000;
constexpr uint16_t WHITE = 0xFFFF;
constexpr uint16_t GREY = 0x8410;
constexpr uint16_t GREEN = 0x07E0;
constexpr uint16_t DARK = 0x2104;

// Presses go nowhere else: no timers, no repaint.
class QUIET_MAIN_THREAD : public BUTTON_MAIN_THREAD {
public:
    // The raw callback is deleted here because nothing will ever fire it, and the caller gets a
    // default-made holder.
    CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, const TIMER_SPEC&) override {
        delete callback;
        return CALLBACK_HOLDER();
    }
    // The clock stands still, so no result depends on how long a test runs.
    uint64_t Now() override { return 0; }
    void Repaint() override {}
};

class ButtonPixelsTest : public ui_test::DEJAVU_CANVAS_TEST {
protected:
    ButtonPixelsTest() : DEJAVU_CANVAS_TEST(SCREEN_W, SCREEN_H) {}
    BUTTON* AddButton(int32_t x, int32_t y) {
        auto* button = new BUTTON(layer_);
        layer_->AddChild(button);
        button->SetMainThread(&thread_);
        button->SetPosition(x, y);
        Set(*button, ATOM_EL_FONTSIZE, Int(14));
        button->SetColor(WHITE);
        button->SetColor2(WHITE);   // the pressed label too
        return button;
    }
    // The background: three frames of STRIP_W x FRAME_H, grey, green, dark.
    static void GiveStrip(BUTTON& button) {
        auto bitmap = std::make_unique<KVBITMAP>();
        bitmap->CreateColor(int16_t(STRIP_W), int16_t(3 * FRAME_H), GREY);
        const uint16_t colours[3] = {GREY, GREEN, DARK};
        uint16_t* pixels = bitmap->GetColorPlane();
        // A pitch of 0 or less falls back to the strip's width, so the row offset below still
        // advances.
        const int32_t pitch = bitmap->GetPitch() > 0 ? bitmap->GetPitch() : STRIP_W;
        for (int32_t y = 0; y < 3 * FRAME_H; ++y) {
            // Integer division picks the frame: rows 0 to 29 give 0 (grey), 30 to 59 give 1
            // (green), 60 to 89 give 2 (dark).
            for (int32_t x = 0; x < STRIP_W; ++x) pixels[size_t(y) * pitch + x] = colours[y / FRAME_H];
        }
        auto sprite = std::make_unique<LAYER_SPRITE>(true);
        sprite->SetBitmap(bitmap.release(), false, true);
        // Without the frame height the sprite would have no way to tell three frames of 30 rows
        // from one picture of 90.
        sprite->SetFrameHeight(uint16_t(FRAME_H));
        button.SetMainSprite(std::move(sprite));
    }
    void Draw(BUTTON& button) {
        button.UpdateFocusHighlight();
        button.SyncGraphicNode();
        canvas_->Draw(BLACK);
    }
    // The leftmost column holding a white label pixel, or -1.
    int32_t LeftmostWhite() const {
        // Columns are the outer loop, so the first hit is the leftmost. Only full white counts;
        // blended edge pixels are passed over.
        for (int32_t x = 0; x < SCREEN_W; ++x) {
            for (int32_t y = 0; y < SCREEN_H; ++y) {
                if (At(x, y) == WHITE) return x;
            }
        }
        return -1;
    }
    int32_t CountNot(uint16_t colour) const { return canvas_->CountNot(colour); }

    QUIET_MAIN_THREAD thread_;
};

TEST_F(ButtonPixelsTest, TheBackgroundFrameFollowsPressAndDisable) {
    BUTTON* button = AddButton(20, 10);
    GiveStrip(*button);
    Draw(*button);
    // Two pixels inside the strip's corner at (20, 10); the next check reads column 19, just left
    // of it.
    EXPECT_EQ(At(22, 12), GREY) << "idle";
    EXPECT_EQ(At(19, 12), BLACK);
    button->OnPointerDown(25, 15);
    Draw(*button);
    EXPECT_EQ(At(22, 12), GREEN) << "between press and release";
    button->OnPointerUp(25, 15);
    Draw(*button);
    EXPECT_EQ(At(22, 12), GREY);
    button->Disable();
    Draw(*button);
    EXPECT_EQ(At(22, 12), DARK) << "disabled";
}

TEST_F(ButtonPixelsTest, ThePressedLabelMovesByTheClickedShift) {
    BUTTON* button = AddButton(20, 10);
    GiveStrip(*button);
    Set(*button, ATOM_TX_CLICKED_DX, Int(3));
    button->SetText(WSTRING::ConstructLiteral(u"Go"));
    Draw(*button);
    const int32_t idle = LeftmostWhite();
    // Also rules out the -1 of a label that was not drawn, which would make the shift below
    // meaningless.
    ASSERT_GE(idle, 20);
    button->OnPointerDown(25, 15);
    Draw(*button);
    EXPECT_EQ(LeftmostWhite(), idle + 3);
    button->OnPointerUp(25, 15);
    Draw(*button);
    EXPECT_EQ(LeftmostWhite(), idle);
}

TEST_F(ButtonPixelsTest, AButtonWithoutBackgroundDrawsNothingButItsBoxTakesPresses) {
    BUTTON* button = AddButton(20, 10);
    button->w = 50;
    // With the corner at (20, 10) the box covers columns 20 to 69 and rows 10 to 29.
    button->h = 20;
    button->SetText(WSTRING::ConstructLiteral(u"Go"));
    Set(*button, ATOM_BT_CHECKHIT, Int(0));
    Draw(*button);
    EXPECT_EQ(CountNot(BLACK), 0);
    EXPECT_TRUE(button->HitTest(21, 11));
    EXPECT_TRUE(button->HitTest(69, 29));
    // Column 70 is 20 + 50, the first one outside, so the right edge is exclusive.
    EXPECT_FALSE(button->HitTest(70, 29));
    EXPECT_EQ(button->OnPointerDown(21, 11), 1);
}

}  // namespace
}  // namespace button_pixels_test
