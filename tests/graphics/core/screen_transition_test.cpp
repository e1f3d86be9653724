/*
 * Draws single frames of the screen transitions from an old to a new picture and checks where each
 * row or column of the two ends up. The pictures give each pixel a value made from its place, so a
 * pixel in the target tells which picture and position it came from. Transitions are found by name
 * in the linked list of factories, given both images and drawn at a percentage. The list itself
 * and the blending of two colours are tested as well.
 */
#include "graphics/core/screen_transition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/pixel_blend.h"
#include "tests/graphics/core/memory_surface.h"
#include "tests/graphics/core/sprite_target.h"

namespace {

using graphics_test::MEMORY_SURFACE;
using graphics_test::Paint;
using graphics_test::SPRITE_TARGET;

constexpr int32_t W = 4;
constexpr int32_t H = 272;

// Values run from 0 to 271 * 4 + 3 = 1087, so they never reach the top bit. That bit is what marks
// a pixel of B.
uint16_t A(int32_t x, int32_t y) { return static_cast<uint16_t>(y * W + x); }
uint16_t B(int32_t x, int32_t y) { return static_cast<uint16_t>(0x8000 | (y * W + x)); }

// Splits a 5-6-5 pixel without scaling: red and blue run from 0 to 31, green to 63.
void Channels(uint16_t p, int* red, int* green, int* blue) {
    *red = p >> 11;
    *green = (p >> 5) & 0x3F;
    *blue = p & 0x1F;
}

class ScreenTransitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Paint(&old_, W, H, A);
        Paint(&new_, W, H, B);
        from_.SetBitmap(&old_, false, false);
        to_.SetBitmap(&new_, false, false);
        surface_.MakeCurrent();
    }
    void TearDown() override { SetCurrentDisplaySurface(nullptr); }

    // The kind's frame at percent into a fresh target.
    SPRITE_TARGET Frame(const std::string& kind, int32_t percent, int32_t height = H) {
        // The target starts in a colour of its own, so places the transition did not draw can be
        // told apart.
        SPRITE_TARGET target(W, height, 0x0123);
        RENDER_CONTEXT context = target.Context();
        std::unique_ptr<SCREEN_TRANSITION> transition(Make(kind));
        EXPECT_NE(transition, nullptr) << kind;
        // The function returns a value, so a fatal assertion cannot be used here; the untouched
        // target is returned instead.
        if (!transition) return target;
        transition->SetImages(&from_, &to_);
        transition->DrawFrame(&context, percent);
        // Catches drawing outside the target, which comparing its pixels would not show.
        EXPECT_TRUE(target.GuardsIntact()) << kind;
        return target;
    }
    // Walks the factory list by name. The caller owns the result, and an unknown name gives
    // nullptr.
    static SCREEN_TRANSITION* Make(const std::string& kind) {
        for (const TRANSITION_CELL* cell = FirstTransitionCell(GetTransitionFactories()); cell;
             cell = NextTransitionCell(cell)) {
            if (kind == cell->factory->name) return cell->factory->create();
        }
        return nullptr;
    }
    // The target row y is the picture's row `row`.
    static bool RowIs(SPRITE_TARGET& target, int32_t y, uint16_t (*picture)(int32_t, int32_t), int32_t row) {
        for (int32_t x = 0; x < W; ++x) {
            if (target.At(x, y) != picture(x, row)) return false;
        }
        return true;
    }

    MEMORY_SURFACE surface_{W, H};
    KVBITMAP old_;
    KVBITMAP new_;
    LAYER_SPRITE from_;
    LAYER_SPRITE to_;
};

// The order counts: the first test compares it with the order of the factory list.
const char* const KINDS[] = {"vert_scroll", "horz_scroll", "horz_slide", "horz_split", "vert_split",
                             "blinds",      "flow_blinds", "fade",       "flow_fade",  "white_fade"};

TEST_F(ScreenTransitionTest, TheTenKindsAreListedInOrderAndTheListEndsWithMinusOne) {
    std::vector<std::string> names;
    const TRANSITION_CELL* last = nullptr;
    for (const TRANSITION_CELL* cell = FirstTransitionCell(GetTransitionFactories()); cell;
         cell = NextTransitionCell(cell)) {
        names.push_back(cell->factory->name);
        EXPECT_EQ(cell->factory->nameLength, static_cast<int32_t>(std::strlen(cell->factory->name)));
        last = cell;
    }
    EXPECT_EQ(names, std::vector<std::string>(std::begin(KINDS), std::end(KINDS)));
    ASSERT_NE(last, nullptr);
    // The last cell holds -1 and not 0, so 0 can mean a cell that is not linked yet.
    EXPECT_EQ(last->next, -1);

    // A list of its own: a cell linked twice stays where it is.
    TRANSITION_FACTORY factory{"x", 1, nullptr};
    TRANSITION_CELL first{0, &factory};
    TRANSITION_CELL second{0, &factory};
    intptr_t head = 0;
    TRANSITION_CELL* tail = nullptr;
    LinkTransitionFactory(&head, &tail, &first);
    LinkTransitionFactory(&head, &tail, &second);
    LinkTransitionFactory(&head, &tail, &first);
    TRANSITION_CELL* unknownTail = nullptr;
    // The second cell is the last one, so its next is -1, which still counts as linked. The call
    // changes nothing even though this tail pointer is null.
    LinkTransitionFactory(&head, &unknownTail, &second);
    EXPECT_EQ(FirstTransitionCell(head), &first);
    EXPECT_EQ(NextTransitionCell(&first), &second);
    EXPECT_EQ(second.next, -1);

    std::unique_ptr<SCREEN_TRANSITION> fade(Make("fade"));
    fade->SetImages(&from_, &to_);
    EXPECT_EQ(fade->GetFrom(), &from_);
    fade->Clear();
    EXPECT_EQ(fade->GetFrom(), nullptr);
    EXPECT_EQ(fade->GetTo(), nullptr);
}

TEST_F(ScreenTransitionTest, EveryKindStartsAtTheOldPictureAndEndsAtTheNewOne) {
    for (const char* kind : KINDS) {
        SCOPED_TRACE(kind);
        SPRITE_TARGET start = Frame(kind, 0);
        SPRITE_TARGET end = Frame(kind, 100);
        for (int32_t y = 0; y < H; ++y) {
            // At 0 percent the horizontal split already shows the new picture in its middle row,
            // 136; its other rows are still old.
            const bool splitRow = std::string(kind) == "horz_split" && y == H / 2;
            ASSERT_TRUE(RowIs(start, y, splitRow ? B : A, y)) << y;
            ASSERT_TRUE(RowIs(end, y, B, y)) << y;
        }
    }
    // The fade is at the new picture from 96 on.
    SPRITE_TARGET fade = Frame("fade", 96);
    for (int32_t y = 0; y < H; ++y) ASSERT_TRUE(RowIs(fade, y, B, y));
    SPRITE_TARGET before = Frame("fade", 60);
    EXPECT_FALSE(RowIs(before, 0, B, 0));
}

TEST_F(ScreenTransitionTest, RowKindsPlaceTheirBands) {
    // Blinds at 50 on 272 rows: bands of 13, 6 rows of each new.
    SPRITE_TARGET blinds = Frame("blinds", 50);
    for (int32_t y = 0; y < H; ++y) ASSERT_TRUE(RowIs(blinds, y, y % 13 < 6 ? B : A, y)) << y;
    // Vertical scroll at 25: the new picture's last 68 rows on top.
    SPRITE_TARGET scroll = Frame("vert_scroll", 25);
    // 25 percent of 272 rows is 68, so the top row shows row 272 - 68 = 204 of the new picture,
    // and the old one starts at row 68.
    EXPECT_TRUE(RowIs(scroll, 0, B, H - 68));
    EXPECT_TRUE(RowIs(scroll, 67, B, H - 1));
    EXPECT_TRUE(RowIs(scroll, 68, A, 0));
    // Horizontal split at 50: the old halves moved 68 rows apart.
    SPRITE_TARGET split = Frame("horz_split", 50);
    // The upper half has moved up, so row 0 shows old row 68. The lower half has moved down, so
    // row 271 shows old row 203.
    EXPECT_TRUE(RowIs(split, 0, A, 68));
    EXPECT_TRUE(RowIs(split, H / 2, B, H / 2));
    EXPECT_TRUE(RowIs(split, H - 1, A, H - 1 - 68));
    // Horizontal scroll at 50: the new picture's right half on the left.
    SPRITE_TARGET horizontal = Frame("horz_scroll", 50);
    // Half of the 4 columns is 2, so column 0 shows new column 2 and column 2 shows old column 0.
    EXPECT_EQ(horizontal.At(0, 5), B(2, 5));
    EXPECT_EQ(horizontal.At(2, 5), A(0, 5));
    // Vertical split at 50: the middle columns new, the old halves outside.
    SPRITE_TARGET vertical = Frame("vert_split", 50);
    // Each old half moves outward by one column: column 0 shows old column 1, and column 3 shows
    // old column 2.
    EXPECT_EQ(vertical.At(0, 3), A(1, 3));
    EXPECT_EQ(vertical.At(1, 3), B(1, 3));
    EXPECT_EQ(vertical.At(2, 3), B(2, 3));
    EXPECT_EQ(vertical.At(3, 3), A(2, 3));
}

TEST_F(ScreenTransitionTest, TheWhiteFadePassesThroughWhiteOrAtNightBlack) {
    // No night-mode service is registered: day, through white.
    for (int32_t percent : {49, 50}) {
        SPRITE_TARGET target = Frame("white_fade", percent);
        EXPECT_EQ(target.CountNot(0xFFFF), 0) << percent;
    }
    for (int32_t percent : {49, 50}) {
        SPRITE_TARGET target(W, H, 0x0123);
        RENDER_CONTEXT context = target.Context();
        // Calls the surface directly, because its last argument selects the night form without a
        // night-mode service.
        surface_.DrawWhiteFade(&context, percent, &from_, &to_, true);
        EXPECT_EQ(target.CountNot(0), 0) << percent;
    }
}

TEST_F(ScreenTransitionTest, PicturesOfAnotherSizeLeaveTheTargetAlone) {
    KVBITMAP small;
    // One row short is enough to be refused.
    small.CreateColor(W, H - 1, 0x7777);
    LAYER_SPRITE odd;
    odd.SetBitmap(&small, false, false);
    for (const char* kind : KINDS) {
        // The odd picture is tried as the old and as the new one, so both sizes have to be checked
        // before anything is drawn.
        for (bool oddFirst : {true, false}) {
            SPRITE_TARGET target(W, H, 0x0123);
            RENDER_CONTEXT context = target.Context();
            std::unique_ptr<SCREEN_TRANSITION> transition(Make(kind));
            transition->SetImages(oddFirst ? &odd : &from_, oddFirst ? &to_ : &odd);
            transition->DrawFrame(&context, 50);
            EXPECT_EQ(target.CountNot(0x0123), 0) << kind;
        }
    }
}

TEST(TransitionBlendTest, BlendsInTheSpreadFormWithItsRounding) {
    int red, green, blue;
    // The third argument is the share of the second colour in 32 parts. At 16, full red 31 becomes
    // 15.5 and is rounded up to 16, while full blue becomes 15.
    Channels(pixel_blend::TransitionBlend(0xF800, 0x001F, 16), &red, &green, &blue);
    EXPECT_EQ(red, 16);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(blue, 15);
    // Both directions give the same result, so the rounding belongs to the channel and not to the
    // order of the colours: green 31.5 goes up to 32, blue 15.5 down to 15.
    for (auto pair : {std::make_pair(0xFFFF, 0x0000), std::make_pair(0x0000, 0xFFFF)}) {
        Channels(pixel_blend::TransitionBlend(static_cast<uint16_t>(pair.first), static_cast<uint16_t>(pair.second), 16),
                 &red, &green, &blue);
        EXPECT_EQ(red, 16);
        EXPECT_EQ(green, 32);
        EXPECT_EQ(blue, 15);
    }
    // The ends of the range are exact: 0 gives back the first colour unchanged, and 32 the second.
    for (uint16_t x : {0x0000, 0x1234, 0xF81F, 0xFFFF}) EXPECT_EQ(pixel_blend::TransitionBlend(x, 0xABCD, 0), x);
    EXPECT_EQ(pixel_blend::TransitionBlend(0x1234, 0xFFFF, 32), 0xFFFF);
}

}  // namespace
