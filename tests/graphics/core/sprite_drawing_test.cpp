/*
 * Draws small sprites into 16-bit targets in memory and compares single pixels with values worked
 * out by hand. A KVBITMAP is filled, Show puts it into a LAYER_SPRITE with flag bits, setters add
 * opacity, position, size, zoom or angle, and DrawInto draws it with the whole target as clip.
 * Source pixels are often numbered by position, so the value found in the target tells which
 * source pixel was read. Where a layer or a narrower clip matters, the test builds its own
 * RENDER_CONTEXT and SPRITE_CLIP.
 */
#include "graphics/core/sprite_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "graphics/core/kvlayer.h"
#include "graphics/core/pixel_blend.h"
#include "graphics/core/sprite_blitters.h"
#include "tests/graphics/core/memory_surface.h"
#include "tests/graphics/core/run_length_block.h"
#include "tests/graphics/core/sprite_target.h"
#include "tests/support/log_capture.h"

namespace sprite_drawing_test {

namespace {

using graphics_test::MakeCompressed;
using graphics_test::Paint;
using graphics_test::RUN_LENGTH_IMAGE;
using graphics_test::Show;
using graphics_test::SPRITE_TARGET;
using graphics_test::WholeClip;

// Pixels hold 5 bits of red, 6 of green and 5 of blue, so WHITE is (31, 63, 31). Half of it,
// rounded down, is (15, 31, 15) = 0x7BEF, the value expected below where white has weight 16 of 32
// over black.
constexpr uint16_t WHITE = 0xFFFF;
constexpr uint16_t KEY = 0xF81F;

// Draws the sprite through the drawer with the whole target as clip.
void DrawInto(SPRITE_TARGET* target, LAYER_SPRITE* sprite) {
    SPRITE_DRAWER drawer;
    RENDER_CONTEXT context = target->Context();
    const SPRITE_CLIP clip = WholeClip(context);
    drawer.DrawSprite(&context, sprite, &clip);
}

TEST(SpriteDrawingTest, PixelModesMeetTheTarget) {
    struct CASE {
        const char* name;
        uint32_t flags;
        uint8_t opacity;
        uint16_t source;
        int32_t alpha;  // -1: no alpha plane
        uint16_t target;
        uint16_t expected;
    };
    // Weights are in 32nds and multiply: with 0x3, opacity 16 and alpha 32 give 16 * 32 / 32 = 16.
    // An alpha of 40 acts like 32. With 0x6 the target takes no part: white scaled by 16
    // overwrites 0x1234 as 0x7BEF. Add and subtract clear the lowest bit of each channel, so white
    // added to black is (30, 62, 30) = 0xF7DE.
    const CASE cases[] = {
        {"copy", 0, 32, WHITE, -1, 0x1234, WHITE},
        {"opacity 16", 0x1, 16, WHITE, -1, 0, 0x7BEF},
        {"opacity 32 copies", 0x1, 32, WHITE, -1, 0x1234, WHITE},
        {"alpha 40 copies", 0x2, 32, WHITE, 40, 0x1234, WHITE},
        {"alpha 0 leaves", 0x2, 32, WHITE, 0, 0x1234, 0x1234},
        {"alpha 16", 0x2, 32, WHITE, 16, 0, 0x7BEF},
        {"alpha and opacity", 0x3, 16, WHITE, 32, 0, 0x7BEF},
        {"half blend", 0x4, 32, WHITE, -1, 0, 0x7BEF},
        {"darkened copy", 0x6, 16, WHITE, 32, 0x1234, 0x7BEF},
        {"darkened copy at 32", 0x6, 32, 0x1234, 32, 0, 0x1234},
        {"add white to black", 0x1000, 32, WHITE, -1, 0, 0xF7DE},
        {"add white to colour", 0x1000, 32, WHITE, -1, 0x1234, 0xF7DE},
        {"add white to white", 0x1000, 32, WHITE, -1, WHITE, 0xF7DE},
        {"subtract white", 0x2000, 32, WHITE, -1, 0x1234, 0},
        {"subtract white from white", 0x2000, 32, WHITE, -1, WHITE, 0},
        {"add, weight 0 leaves", 0x1002, 32, WHITE, 0, 0x1234, 0x1234},
        {"add, alpha and opacity 0", 0x1003, 20, WHITE, 0, 0x1234, 0x1234},
        {"outside the table", 0x400, 32, WHITE, -1, 0x1234, 0x1234},
        {"opacity 0", 0x1, 0, WHITE, -1, 0x1234, 0x1234},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        KVBITMAP bitmap;
        // The -1 has to take the other branch: cast to uint32_t it would turn into a huge alpha
        // value instead of meaning that there is no plane.
        if (c.alpha >= 0) {
            bitmap.CreateFilled(2, 1, c.source, static_cast<uint32_t>(c.alpha));
            bitmap.SetFlags(KVBITMAP::FLAG_ALPHA);
        } else {
            bitmap.CreateColor(2, 1, c.source);
        }
        LAYER_SPRITE sprite;
        Show(&sprite, &bitmap, c.flags);
        sprite.SetAlpha(c.opacity);
        SPRITE_TARGET target(4, 2, c.target);
        DrawInto(&target, &sprite);
        EXPECT_EQ(target.At(0, 0), c.expected);
        EXPECT_EQ(target.At(1, 0), c.expected);
        EXPECT_EQ(target.At(2, 0), c.target) << "beside the sprite";
        EXPECT_TRUE(target.GuardsIntact());
    }

    // With the colour key no key pixel is drawn, whatever the mode.
    for (uint32_t mode : {0x0u, 0x1u, 0x2u, 0x3u, 0x4u, 0x6u, 0x1000u, 0x2000u}) {
        KVBITMAP bitmap;
        bitmap.CreateFilled(1, 1, KEY, 32);
        bitmap.SetFlags(KVBITMAP::FLAG_ALPHA);
        LAYER_SPRITE sprite;
        Show(&sprite, &bitmap, mode | LAYER_SPRITE::FLAG_COLOR_KEY);
        // Alpha 32 and opacity 16 give the key pixel a real weight in the blending modes, so an
        // unchanged target comes from the key test and not from a weight of 0.
        sprite.SetAlpha(16);
        SPRITE_TARGET target(1, 1, 0x1234);
        DrawInto(&target, &sprite);
        EXPECT_EQ(target.At(0, 0), 0x1234) << mode;
    }
}

TEST(SpriteDrawingTest, TheBrightnessBitAddsOverDarkAndSubtractsOverBright) {
    KVBITMAP bitmap;
    bitmap.CreateColor(2, 2, 0x4208);
    LAYER_SPRITE sprite;
    Show(&sprite, &bitmap, LAYER_SPRITE::FLAG_ADD_OR_SUBTRACT);
    SPRITE_TARGET dark(2, 2, 0);
    DrawInto(&dark, &sprite);
    EXPECT_EQ(dark.At(1, 1), 0x4208);
    EXPECT_EQ(sprite.GetFlags(), LAYER_SPRITE::FLAG_ADD_OR_SUBTRACT) << "chosen again at every draw";
    // The sprite's colour is (8, 16, 8). Taken from white it leaves 31 - 8 = 23 and 63 - 16 = 47,
    // and with the lowest bits cleared 22 and 46. The same sprite was drawn as an addition just
    // before, so a draw that kept its choice in the flags would add here too.
    SPRITE_TARGET bright(2, 2, WHITE);
    DrawInto(&bright, &sprite);
    EXPECT_EQ(bright.At(0, 0), (22 << 11) | (46 << 5) | 22);
    EXPECT_EQ(sprite.GetFlags(), LAYER_SPRITE::FLAG_ADD_OR_SUBTRACT);
    // Red alone: 2 + 2 = 4, and 4 << 11 is 0x2000. Then 30 + 2 = 32 is held at 31 and loses its
    // lowest bit, giving 30 again. In the subtraction red is 4 - 2 = 2, while green, 2 - 4, stops
    // at 0 without taking a bit from red.
    EXPECT_EQ(pixel_blend::AddSaturated(0x1000, 0x1000), 0x2000);
    EXPECT_EQ(pixel_blend::AddSaturated(0xF000, 0x1000), 0xF000) << "red saturates, its lowest bit 0";
    EXPECT_EQ(pixel_blend::SubtractSaturated(0x2040, 0x1080), 0x1000) << "green borrows and is 0";
}

TEST(SpriteDrawingTest, TheTransformBitsAndTheLayerScaleChooseTheBlitter) {
    KVBITMAP bitmap;
    // With 10 columns and a row step of 16 no two pixels are equal, and the base 0x100 keeps them
    // off 0, so CountNot(0) counts the pixels drawn.
    Paint(&bitmap, 10, 10, [](int32_t x, int32_t y) { return static_cast<uint16_t>(0x100 + x + 16 * y); });
    LAYER_SPRITE sprite;
    Show(&sprite, &bitmap, LAYER_SPRITE::FLAG_ZOOM | LAYER_SPRITE::FLAG_ROTATE);
    SPRITE_TARGET target(40, 40, 0);
    DrawInto(&target, &sprite);
    EXPECT_EQ(target.CountNot(0), 0) << "zoom and rotation together have no blitter";

    // Untransformed on a layer of scale 2048: the smooth zoom, the position
    // scaled too.
    sprite.ClearFlags(0xFFFFFFFFu);
    sprite.SetPosition(5, 5, 0);
    KVLAYER layer;
    layer.SetSize(40, 40);
    layer.SetScale(2048);
    RENDER_CONTEXT context = target.Context();
    // The scale reaches the drawer through the context, which DrawInto builds for itself, so the
    // draw is spelled out here. Scale 2048 doubles: 10 x 10 at (5, 5) becomes 20 x 20 = 400 pixels
    // at (10, 10), where target columns 10 and 11 show source column 0 and column 12 shows column
    // 1.
    context.currentLayer = &layer;
    SPRITE_DRAWER drawer;
    drawer.DrawSprite(&context, &sprite, nullptr);
    EXPECT_EQ(target.CountNot(0), 400);
    EXPECT_EQ(target.At(10, 10), 0x100);
    EXPECT_EQ(target.At(11, 11), 0x100);
    EXPECT_EQ(target.At(12, 10), 0x101);
    EXPECT_EQ(target.At(29, 29), 0x100 + 9 + 16 * 9);
    EXPECT_EQ(target.At(30, 29), 0);
    EXPECT_TRUE(target.GuardsIntact());
}

TEST(SpriteDrawingTest, CompressedBitmapsDrawLikeTheirExpandedCopies) {
    RUN_LENGTH_IMAGE image;
    image.palette = {0x0000, 0x001F, 0xF800, KEY, 0x07E0};
    image.width = 7;
    image.height = 3;
    image.rows = {{0, 1, 254, 2, 3, 3, 0}, {255, 2, 4, 254, 4, 3, 1}, {1, 2, 3, 4, 1, 2, 3}};
    RUN_LENGTH_IMAGE withAlpha = image;
    // One alpha for each palette entry, in 32nds. The rows and the palette stay those of the
    // copied image, so the two pictures differ in alpha only.
    withAlpha.alphaTable = {32, 32, 16, 8, 24};
    struct ALIGN {
        uint32_t flags;
        int16_t x, y;
    };
    const ALIGN aligns[] = {{0, 2, 1}, {LAYER_SPRITE::FLAG_ALIGN_RIGHT, 9, 1}, {LAYER_SPRITE::FLAG_ALIGN_CENTRE_X, 6, 2},
                            {LAYER_SPRITE::FLAG_ALIGN_BOTTOM, 1, 4}};
    // The first clip is the whole target. The second one cuts into the picture: placed at (2, 1)
    // it covers columns 2 to 8 and rows 1 to 3, of which columns 3 to 6 and rows 1 and 2 remain,
    // so rows are entered and left midway.
    const platform::RECT clips[] = {{0, 0, 12, 6}, {3, 1, 7, 3}};
    int checked = 0;
    for (const RUN_LENGTH_IMAGE* picture : {&image, &withAlpha}) {
        for (uint32_t mode : {0x10u, 0x11u, 0x2u, 0x12u, 0x3u}) {
            for (const ALIGN& align : aligns) {
                for (const platform::RECT& rect : clips) {
                    SCOPED_TRACE(std::to_string(mode) + " align " + std::to_string(align.flags) + " clip " +
                                 std::to_string(rect.left));
                    std::unique_ptr<KVBITMAP> packed = MakeCompressed(*picture);
                    // Only the clone is expanded. The packed bitmap has to stay compressed, or the
                    // comparison would be between two plain draws.
                    std::unique_ptr<KVBITMAP> expanded = packed->Clone();
                    expanded->Decompress();
                    SPRITE_TARGET direct(12, 6, 0x1111);
                    SPRITE_TARGET copy(12, 6, 0x1111);
                    for (auto [target, bitmap] : {std::make_pair(&direct, packed.get()), std::make_pair(&copy, expanded.get())}) {
                        LAYER_SPRITE sprite;
                        Show(&sprite, bitmap, mode | align.flags);
                        sprite.SetAlpha(16);
                        sprite.SetPosition(align.x, align.y, 0);
                        RENDER_CONTEXT context = target->Context();
                        // SPRITE_CLIP takes top before left, unlike platform::RECT, so the fields
                        // must be passed one by one in this order.
                        const SPRITE_CLIP clip{0, 0, rect.top, rect.left, rect.right, rect.bottom};
                        SPRITE_DRAWER().DrawSprite(&context, &sprite, &clip);
                    }
                    EXPECT_TRUE(packed->IsCompressed()) << "drawn without expanding";
                    for (int32_t y = 0; y < 6; ++y) {
                        for (int32_t x = 0; x < 12; ++x) ASSERT_EQ(direct.At(x, y), copy.At(x, y)) << x << "," << y;
                    }
                    ++checked;
                }
            }
        }
    }
    // 2 pictures * 5 modes * 4 alignments * 2 clips = 80, which proves that no combination was
    // left out.
    EXPECT_EQ(checked, 80);

    // Alpha values: a compressed bitmap with them gives the sprite bit 1;
    // a plain bitmap without an alpha plane takes it away for good.
    std::unique_ptr<KVBITMAP> packed = MakeCompressed(withAlpha);
    LAYER_SPRITE gains;
    // Shown without any flags, so the alpha bit found afterwards was set by the draw. Unlike the
    // choice between add and subtract, this change is written back to the sprite and outlasts the
    // draw.
    Show(&gains, packed.get(), 0);
    SPRITE_TARGET target(8, 4);
    DrawInto(&target, &gains);
    EXPECT_EQ(gains.GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE, LAYER_SPRITE::FLAG_ALPHA_PLANE);
    KVBITMAP plain;
    plain.CreateColor(2, 2, WHITE);
    LAYER_SPRITE loses;
    Show(&loses, &plain, LAYER_SPRITE::FLAG_ALPHA_PLANE);
    DrawInto(&target, &loses);
    EXPECT_EQ(loses.GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE, 0u);
    EXPECT_EQ(target.At(0, 0), WHITE);
}

TEST(SpriteDrawingTest, AResizedSpriteRepeatsOrSkipsAtItsAxes) {
    KVBITMAP columns;
    Paint(&columns, 100, 2, [](int32_t x, int32_t) { return static_cast<uint16_t>(x + 1); });
    LAYER_SPRITE sprite;
    Show(&sprite, &columns, 0);
    // A size of -1 keeps the bitmap's own height. The 20 extra columns all go in at axis 50:
    // source column 50 is shown 1 + 20 = 21 times, at 50 to 70, and from 71 on the source column
    // is the target's minus 20, so 119 reads column 99, whose value is 100.
    sprite.SetSize(120, -1, 50, 0);
    ASSERT_EQ(sprite.GetFlags() & LAYER_SPRITE::FLAG_RESIZED, LAYER_SPRITE::FLAG_RESIZED);
    SPRITE_TARGET wide(130, 2);
    DrawInto(&wide, &sprite);
    EXPECT_EQ(wide.At(49, 0), 50);
    for (int32_t x = 50; x <= 70; ++x) ASSERT_EQ(wide.At(x, 0), 51) << x;
    EXPECT_EQ(wide.At(71, 0), 52);
    EXPECT_EQ(wide.At(119, 1), 100);
    EXPECT_EQ(wide.At(120, 0), 0);

    // Left-clipped: the runs are entered at the right column.
    SPRITE_TARGET clipped(130, 2);
    RENDER_CONTEXT context = clipped.Context();
    // The left edge falls inside the run of 21 equal columns: 10 of them are cut off and 11
    // remain, at 60 to 70, before 71 moves on to value 52.
    const SPRITE_CLIP clip{0, 0, 0, 60, 130, 2};
    SPRITE_DRAWER().DrawSprite(&context, &sprite, &clip);
    EXPECT_EQ(clipped.At(59, 0), 0);
    EXPECT_EQ(clipped.At(60, 0), 51);
    EXPECT_EQ(clipped.At(71, 0), 52);

    // Shrinking leaves out 100 - 80 = 20 columns from the axis on, so target column 50 reads
    // source column 70, value 71.
    sprite.SetSize(80, -1, 50, 0);
    SPRITE_TARGET narrow(100, 2);
    DrawInto(&narrow, &sprite);
    EXPECT_EQ(narrow.At(49, 0), 50);
    EXPECT_EQ(narrow.At(50, 0), 71) << "20 columns skipped";
    EXPECT_EQ(narrow.At(79, 0), 100);
    EXPECT_EQ(narrow.At(80, 0), 0);

    // A combine or colour-key bit: a resized sprite draws nothing.
    for (uint32_t bit : {LAYER_SPRITE::FLAG_ADD, LAYER_SPRITE::FLAG_COLOR_KEY}) {
        sprite.SetFlags(bit);
        SPRITE_TARGET none(100, 2);
        DrawInto(&none, &sprite);
        EXPECT_EQ(none.CountNot(0), 0) << bit;
        sprite.ClearFlags(bit);
    }

    // Rows follow axis y within the frame.
    KVBITMAP rows;
    Paint(&rows, 2, 40, [](int32_t, int32_t y) { return static_cast<uint16_t>(y + 1); });
    LAYER_SPRITE tall;
    Show(&tall, &rows, 0);
    tall.SetFrameHeight(20);
    // Frame 1 is source rows 20 to 39, with values 21 to 40. Its row 5, value 26, is shown 1 + 10
    // = 11 times, at 5 to 15, and target row 29 reads row 29 - 10 = 19 of the frame, value 40.
    tall.SetFrame(1);
    tall.SetSize(-1, 30, 0, 5);
    SPRITE_TARGET high(2, 32);
    DrawInto(&high, &tall);
    EXPECT_EQ(high.At(0, 4), 25);
    for (int32_t y = 5; y <= 15; ++y) ASSERT_EQ(high.At(0, y), 26) << y;
    EXPECT_EQ(high.At(0, 16), 27);
    EXPECT_EQ(high.At(1, 29), 40);
    EXPECT_EQ(high.At(0, 30), 0);
    tall.SetSize(-1, -1, 0, 0);
    EXPECT_EQ(tall.GetFlags() & LAYER_SPRITE::FLAG_RESIZED, 0u);
}

TEST(SpriteDrawingTest, ZoomedSpritesStepThroughTheSource) {
    KVBITMAP bitmap;
    Paint(&bitmap, 100, 50, [](int32_t x, int32_t y) { return static_cast<uint16_t>(1 + x + 100 * y); });
    LAYER_SPRITE sprite;
    Show(&sprite, &bitmap, LAYER_SPRITE::FLAG_ZOOM);
    // Zoom is in 1024ths. At 512 each target pixel steps two source pixels, so (7, 3) reads (14,
    // 6), value 1 + 14 + 600. At 2048 the step is half a pixel with the fraction dropped, so
    // target columns 0 and 1 both read column 0.
    sprite.SetZoom(512, 512);
    SPRITE_TARGET half(210, 110);
    DrawInto(&half, &sprite);
    EXPECT_EQ(half.CountNot(0), 50 * 25);
    EXPECT_EQ(half.At(0, 0), 1);
    EXPECT_EQ(half.At(7, 3), 1 + 14 + 100 * 6);
    EXPECT_EQ(half.At(49, 24), 1 + 98 + 100 * 48);

    sprite.SetZoom(2048, 2048);
    SPRITE_TARGET twice(210, 110);
    DrawInto(&twice, &sprite);
    EXPECT_EQ(twice.CountNot(0), 200 * 100);
    EXPECT_EQ(twice.At(0, 0), 1);
    EXPECT_EQ(twice.At(1, 1), 1);
    EXPECT_EQ(twice.At(2, 1), 2);
    EXPECT_EQ(twice.At(199, 99), 1 + 99 + 100 * 49);
    EXPECT_TRUE(twice.GuardsIntact());
}

TEST(SpriteDrawingTest, RotationTurnsThePictureAboutItsPosition) {
    // 5760 to 1024 is a ratio of 45 to 8, so -1 comes to -8/45. The -1 expected for it means
    // rounding down; a truncating division would give 0.
    EXPECT_EQ(SpriteAngleToTurns(5760), 1024);
    EXPECT_EQ(SpriteAngleToTurns(-5760), -1024);
    EXPECT_EQ(SpriteAngleToTurns(-1), -1);
    EXPECT_EQ(SpriteAngleToTurns(0), 0);

    KVBITMAP bitmap;
    bitmap.CreateColor(100, 50, WHITE);
    LAYER_SPRITE sprite;
    Show(&sprite, &bitmap, LAYER_SPRITE::FLAG_ROTATE);
    // Degrees in 16.16 fixed point. The position is the centre of the turned picture here, not its
    // top left corner: 100 x 50 standing about (70, 70) spans columns 45 to 94 and rows 20 to 119.
    sprite.SetAngle(90 << 16);
    sprite.SetPosition(70, 70, 0);
    SPRITE_TARGET target(140, 140);
    DrawInto(&target, &sprite);
    // If nothing were drawn, left would stay 140 and right 0, and all four bounds below would
    // still hold. The pixel count after them rules that case out.
    int32_t left = 140, top = 140, right = 0, bottom = 0;
    for (int32_t y = 0; y < 140; ++y) {
        for (int32_t x = 0; x < 140; ++x) {
            if (target.At(x, y) == 0) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    EXPECT_GE(left, 70 - 25);
    EXPECT_LE(right, 70 + 25);
    EXPECT_GE(top, 70 - 50);
    EXPECT_LE(bottom, 70 + 50);
    // The quarter turn's sine is 65535/65536, so the truncated bounds lose
    // the last column and row of the 50 x 100 box.
    EXPECT_GE(target.CountNot(0), 48 * 98) << "50 x 100, standing";
    EXPECT_TRUE(target.GuardsIntact());

    // An effective zoom of 0 draws nothing.
    sprite.SetZoom(0, 0);
    SPRITE_TARGET none(140, 140);
    DrawInto(&none, &sprite);
    EXPECT_EQ(none.CountNot(0), 0);
}

TEST(SpriteDrawingTest, TheFreeTransformFiltersSubPixelPositionsAndOpacity) {
    KVBITMAP bitmap;
    Paint(&bitmap, 4, 1, [](int32_t x, int32_t) { return x == 1 ? WHITE : static_cast<uint16_t>(0); });
    LAYER_SPRITE sprite;
    Show(&sprite, &bitmap, LAYER_SPRITE::FLAG_TRANSFORM);
    sprite.SetPosition(10, 0, 0);
    SPRITE_TARGET whole(20, 1);
    DrawInto(&whole, &sprite);
    EXPECT_EQ(whole.At(11, 0), WHITE);
    EXPECT_EQ(whole.At(12, 0), 0);

    // The offset is in 256ths of a pixel: 128 moves the white column from 11 to 11.5, so columns
    // 11 and 12 each take half of it and half of a black neighbour.
    sprite.SetSubPixel(128, 0);
    SPRITE_TARGET half(20, 1);
    DrawInto(&half, &sprite);
    EXPECT_EQ(half.At(11, 0), 0x7BEF) << "half a pixel to the right";
    EXPECT_EQ(half.At(12, 0), 0x7BEF);
    sprite.SetSubPixel(0, 0);

    // Opacity 16 without an alpha plane: weight 16.
    KVBITMAP white;
    white.CreateColor(2, 2, WHITE);
    LAYER_SPRITE faint;
    // The bitmap has no key pixel. The colour-key bit matters for the choice of blitter: without
    // it the same sprite finds none, as the last draw of this test shows.
    Show(&faint, &white, LAYER_SPRITE::FLAG_TRANSFORM | LAYER_SPRITE::FLAG_TRANSLUCENT | LAYER_SPRITE::FLAG_COLOR_KEY);
    faint.SetAlpha(16);
    SPRITE_TARGET blended(4, 4);
    DrawInto(&blended, &faint);
    EXPECT_EQ(blended.At(0, 0), 0x7BEF);
    EXPECT_EQ(blended.At(1, 1), 0x7BEF);

    // Only the opacity bit: no blitter.
    test_support::LOG_CAPTURE log("gui");
    faint.ClearFlags(LAYER_SPRITE::FLAG_COLOR_KEY);
    SPRITE_TARGET none(4, 4);
    DrawInto(&none, &faint);
    EXPECT_EQ(none.CountNot(0), 0);
    EXPECT_EQ(log.Count("Blitter not found"), 1);
}

TEST(SpriteDrawingTest, TheSourceRectanglesXIsWhereDrawingStarts) {
    KVBITMAP plain;
    Paint(&plain, 40, 4, [](int32_t x, int32_t) { return static_cast<uint16_t>(x + 1); });
    RUN_LENGTH_IMAGE image;
    image.width = 40;
    image.height = 4;
    // Index 0 is not used by the rows. Index k holds colour k, so the row bytes x + 1 give the
    // same colours as the plain bitmap.
    image.palette.push_back(0);
    for (int32_t x = 0; x < 40; ++x) image.palette.push_back(static_cast<uint16_t>(x + 1));
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < 40; ++x) row.push_back(static_cast<uint8_t>(x + 1));
    image.rows = {row, row, row, row};
    std::unique_ptr<KVBITMAP> packed = MakeCompressed(image);
    struct CASE {
        const char* name;
        KVBITMAP* bitmap;
        uint32_t flags;
    };
    for (const CASE& c : {CASE{"plain", &plain, 0}, CASE{"compressed", packed.get(), 0},
                          CASE{"zoom", &plain, LAYER_SPRITE::FLAG_ZOOM}}) {
        SCOPED_TRACE(c.name);
        LAYER_SPRITE sprite;
        Show(&sprite, c.bitmap, c.flags);
        // Source columns 20 to 29, with values 21 to 30, land at target columns 0 to 9: the
        // rectangle's x picks what is read and does not move the picture to the right.
        sprite.SetSourceRect(20, 0, 10, 4);
        SPRITE_TARGET target(16, 4);
        DrawInto(&target, &sprite);
        for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(target.At(x, 2), 21 + x) << x;
        EXPECT_EQ(target.At(10, 0), 0);
    }
}

TEST(SpriteDrawingTest, OneDrawerServesEverySurface) {
    // Starts without a drawer, so one left behind by an earlier test cannot satisfy the checks.
    SetSpriteDrawer(nullptr);
    std::unique_ptr<graphics_test::MEMORY_SURFACE> first(new graphics_test::MEMORY_SURFACE(8, 8));
    ISPRITE_DRAWER* drawer = GetSpriteDrawer();
    ASSERT_NE(drawer, nullptr);
    graphics_test::MEMORY_SURFACE second(8, 8);
    EXPECT_EQ(GetSpriteDrawer(), drawer);
    // The drawer has to outlive the surface that existed when it was fetched. An equal pointer
    // would not prove that it still works, hence the real draw below.
    first.reset();
    ASSERT_EQ(GetSpriteDrawer(), drawer);
    KVBITMAP bitmap;
    bitmap.CreateColor(1, 1, WHITE);
    LAYER_SPRITE sprite;
    Show(&sprite, &bitmap, 0);
    SPRITE_TARGET target(2, 2);
    RENDER_CONTEXT context = target.Context();
    const SPRITE_CLIP clip = WholeClip(context);
    drawer->Draw(&context, &sprite, &clip);
    EXPECT_EQ(target.At(0, 0), WHITE);
}

}  // namespace

}  // namespace sprite_drawing_test
