/*
 * Tests LAYER_SPRITE over bitmaps built in memory: which strip of the bitmap a frame selects,
 * which rectangle the sprite covers after zoom, rotation and alignment, and whether a point hits
 * it. Frame and source rectangle decide what part of the bitmap is used; flags, zoom, angle and
 * position decide where it lands. Hit tests build on both, using the covered rectangle and, for
 * HitTestPixel, the pixel under the point. The test keeps ownership of the bitmaps, so they are
 * declared before the sprites that use them and are destroyed after them.
 */
#include "graphics/core/layer_sprite.h"

#include <gtest/gtest.h>

#include <set>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/sprite_image.h"
#include "basic/pseudo_random.h"
#include "tests/graphics/core/recording_surface.h"
#include "tests/graphics/core/run_length_block.h"

namespace layer_sprite_test {

namespace {

using graphics_test::MakeCompressed;
using graphics_test::RUN_LENGTH_IMAGE;

constexpr uint16_t KEY = 0xF81F;

// A sprite over a private bitmap the test owns.
class SpriteTest : public ::testing::Test {
protected:
    LAYER_SPRITE* Over(KVBITMAP* bitmap) {
        sprite_.SetBitmap(bitmap, false, false);
        return &sprite_;
    }
    // Refills the one bitmap of the fixture, so a test has one plain bitmap at a time.
    KVBITMAP* Plain(int16_t width, int16_t height, uint16_t colour = 0x1234) {
        bitmap_.CreateColor(width, height, colour);
        return &bitmap_;
    }

    KVBITMAP bitmap_;
    LAYER_SPRITE sprite_;
};

TEST_F(SpriteTest, ANewSpriteHasNoImageAndTheDefaults) {
    LAYER_SPRITE loaded(true);
    EXPECT_TRUE(loaded.IsLoaded());
    EXPECT_FALSE(sprite_.IsLoaded());
    LAYER_SPRITE named("ui/ball.spr");
    EXPECT_STREQ(named.GetName().GetText(), "ui/ball.spr");
    EXPECT_FALSE(named.IsLoaded());
    for (const LAYER_SPRITE* sprite : {&loaded, &sprite_, &named}) {
        EXPECT_EQ(sprite->GetAlpha(), 32);
        EXPECT_EQ(sprite->GetZoomX(), 1024);
        EXPECT_EQ(sprite->GetZoomY(), 1024);
        EXPECT_EQ(sprite->GetFlags(), 0u);
        EXPECT_EQ(sprite->GetFrameIndex(), 0);
        EXPECT_EQ(sprite->GetImage(), nullptr);
        EXPECT_EQ(sprite->GetFrameHeight(), 0);
        EXPECT_EQ(sprite->GetFrameCount(), 1);
    }
    // Setters without an image are taken; frames need one.
    sprite_.SetFrame(2);
    // Frame 2 is not taken because there is no image to count frames in; the position below is
    // stored without one.
    EXPECT_EQ(sprite_.GetFrameIndex(), 0);
    sprite_.SetPosition(3, 4, 5);
    EXPECT_EQ(sprite_.GetX(), 3);
    EXPECT_EQ(sprite_.GetZ(), 5);
}

TEST_F(SpriteTest, FramesAreStripsOfTheImagesFrameHeight) {
    LAYER_SPRITE* sprite = Over(Plain(10, 40));
    EXPECT_EQ(sprite->GetFrameHeight(), 40) << "one frame: the whole bitmap";
    EXPECT_EQ(sprite->GetDrawnWidth(), 10);
    EXPECT_EQ(sprite->GetDrawnHeight(), 40);
    sprite->SetFrameHeight(10);
    EXPECT_EQ(sprite->GetFrameCount(), 4);
    EXPECT_EQ(sprite->GetImage()->frameHeight, 10) << "stored in the shared image";
    EXPECT_EQ(sprite->GetDrawnHeight(), 10);

    // -1 asks for a random frame out of 40 / 10 = 4. More than one value must turn up over the 40
    // seeds. A set is ordered, so its last element is the highest pick and may not exceed frame 3.
    std::set<int> picked;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SeedPseudoRandom(seed);
        sprite->SetFrame(-1);
        picked.insert(sprite->GetFrameIndex());
        EXPECT_EQ(sprite->GetSourceRect().y, sprite->GetFrameIndex() * 10);
    }
    EXPECT_GT(picked.size(), 1u);
    EXPECT_LE(*picked.rbegin(), 3);

    struct CASE {
        int32_t asked;
        int32_t frame;
    };
    // Requests beyond frame 3 fall back to frame 0. For 7, wrapping or clamping would both give 3,
    // so the expected 0 rules them out. -5 also ends on 0 and is not read as a random pick.
    for (const CASE& c : {CASE{2, 2}, CASE{7, 0}, CASE{3, 3}, CASE{-5, 0}, CASE{4, 0}}) {
        sprite->SetFrame(c.asked);
        EXPECT_EQ(sprite->GetFrameIndex(), c.frame) << c.asked;
        EXPECT_EQ(sprite->GetSourceRect().y, c.frame * 10) << c.asked;
        EXPECT_EQ(sprite->GetSourceRect().height, 10) << c.asked;
    }

    // A frame height above the bitmap's: the random pick is frame 0.
    sprite->SetFrameHeight(50);
    // 40 / 50 is 0 in whole frames, so the random pick has no range to choose from and must settle
    // on 0.
    EXPECT_EQ(sprite->GetFrameCount(), 0);
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SeedPseudoRandom(seed);
        sprite->SetFrame(-1);
        EXPECT_EQ(sprite->GetFrameIndex(), 0);
    }
}

TEST_F(SpriteTest, ASourceRectangleIsTakenWithinTheCurrentFrame) {
    LAYER_SPRITE* sprite = Over(Plain(20, 80));
    sprite->SetFrameHeight(20);
    sprite->SetFrame(1);
    sprite->SetSourceRect(2, 3, 10, 10);
    const SOURCE_RECT& source = sprite->GetSourceRect();
    EXPECT_EQ(source.x, 2);
    EXPECT_EQ(source.y, 23);
    EXPECT_EQ(source.width, 10);
    EXPECT_EQ(source.height, 10);
    EXPECT_EQ(sprite->GetDrawnWidth(), 10);
    EXPECT_EQ(sprite->GetDrawnHeight(), 10);
    // Moving to another frame moves the rectangle with it.
    sprite->SetFrame(2);
    // 2 * 20 + 3: the offset within the frame is kept while the frame's first row moves from 20 to
    // 40.
    EXPECT_EQ(sprite->GetSourceRect().y, 43);
    EXPECT_EQ(sprite->GetSourceRect().x, 2);
    // Cut to the frame and the bitmap.
    sprite->SetSourceRect(15, 12, 10, 30);
    EXPECT_EQ(sprite->GetSourceRect().x, 15);
    EXPECT_EQ(sprite->GetSourceRect().y, 52);
    // From column 15 of 20 there is room for 5 of the 10 columns asked for, and from row 12 of a
    // 20-row frame for 8 of the 30 rows.
    EXPECT_EQ(sprite->GetSourceRect().width, 5);
    EXPECT_EQ(sprite->GetSourceRect().height, 8);
}

TEST_F(SpriteTest, TheRectangleFollowsZoomRotationAndAlignment) {
    LAYER_SPRITE* sprite = Over(Plain(100, 50));
    struct CASE {
        const char* name;
        uint32_t flags;
        uint16_t zoom;
        int32_t angle;  // degrees
        int16_t x, y;
        platform::RECT expected;
    };
    // Without flags the position is the top left corner. Zoom 512 of 1024 halves 100 x 50 to 50 x
    // 25, and the rectangle adds 2 each way: 52 x 27. Rotation puts the position in the middle and
    // adds 3: turned by 90 degrees, the sprite covers 53 x 103. A centre flag combined with right
    // or bottom cancels both, so the sprite aligns left or top again. Centring a height of 50
    // alone gives 51 rows starting at 60 - 25 = 35.
    const CASE cases[] = {
        {"plain", 0, 1024, 0, 10, 20, {10, 20, 110, 70}},
        {"zoomed", LAYER_SPRITE::FLAG_ZOOM, 512, 0, 10, 20, {10, 20, 62, 47}},
        {"smooth zoom", LAYER_SPRITE::FLAG_SMOOTH_ZOOM, 512, 0, 10, 20, {10, 20, 62, 47}},
        {"rotated 90", LAYER_SPRITE::FLAG_ROTATE, 1024, 90, 200, 100, {200 - 26, 100 - 51, 200 + 27, 100 + 52}},
        {"rotated 0", LAYER_SPRITE::FLAG_ROTATE, 1024, 0, 200, 100, {200 - 51, 100 - 26, 200 + 52, 100 + 27}},
        {"right", LAYER_SPRITE::FLAG_ALIGN_RIGHT, 1024, 0, 150, 0, {50, 0, 150, 50}},
        {"right and centre: left", LAYER_SPRITE::FLAG_ALIGN_RIGHT | LAYER_SPRITE::FLAG_ALIGN_CENTRE_X, 1024, 0,
         150, 0, {150, 0, 250, 50}},
        {"bottom", LAYER_SPRITE::FLAG_ALIGN_BOTTOM, 1024, 0, 0, 60, {0, 10, 100, 60}},
        {"centre y", LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y, 1024, 0, 0, 60, {0, 35, 100, 86}},
        {"bottom and centre: top", LAYER_SPRITE::FLAG_ALIGN_BOTTOM | LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y, 1024, 0, 0,
         60, {0, 60, 100, 110}},
        {"rotation ignores alignment", LAYER_SPRITE::FLAG_ROTATE | LAYER_SPRITE::FLAG_ALIGN_RIGHT, 1024, 0, 200,
         100, {200 - 51, 100 - 26, 200 + 52, 100 + 27}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one sprite, so the flags of the case before are cleared first.
        sprite->ClearFlags(0xFFFFFFFFu);
        sprite->SetFlags(c.flags);
        sprite->SetZoom(c.zoom, c.zoom);
        sprite->SetAngle(c.angle << 16);
        sprite->SetPosition(c.x, c.y, 0);
        EXPECT_EQ(sprite->GetRect(0, 0), c.expected);
    }
    // The sprite still has the last case's settings: position 200, 100 and rotation on. An origin
    // of (5, -5) moves the rectangle 5 left and 5 down.
    EXPECT_EQ(sprite->GetRect(5, -5), (platform::RECT{200 - 51 - 5, 100 - 26 + 5, 200 + 52 - 5, 100 + 27 + 5}))
        << "the origin is subtracted";
}

TEST_F(SpriteTest, ACentredOddWidthGrowsByOne) {
    LAYER_SPRITE* sprite = Over(Plain(11, 4));
    sprite->SetFlags(LAYER_SPRITE::FLAG_ALIGN_CENTRE_X);
    sprite->SetPosition(100, 0, 0);
    const SPRITE_RECT rect = sprite->ComputeRect(0, 0);
    // 11 grows to 12, and half of that is taken from x: 100 - 6 = 94. The rectangle then covers
    // columns 94 to 105, which the hit tests probe at both ends.
    EXPECT_EQ(rect.x, 94);
    EXPECT_EQ(rect.width, 12);
    EXPECT_TRUE(sprite->HitTest(105, 0, 0, 0));
    EXPECT_FALSE(sprite->HitTest(106, 0, 0, 0));
    EXPECT_FALSE(sprite->HitTest(93, 0, 0, 0));
}

TEST_F(SpriteTest, AnAngleIsStoredInSixtyFourthsOfADegree) {
    LAYER_SPRITE* sprite = Over(Plain(4, 4));
    sprite->SetAngle(90 << 16);
    // 90 * 64. One stored step is 65536 / 64 = 1024 input units, so the 1023 below is less than a
    // step and becomes 0.
    EXPECT_EQ(sprite->GetAngle(), 5760);
    sprite->SetAngle(-(45 << 16));
    EXPECT_EQ(sprite->GetAngle(), -2880);
    sprite->SetAngle(1023);
    EXPECT_EQ(sprite->GetAngle(), 0);
}

TEST_F(SpriteTest, HitTestsUseTheRectangleAndTheVisiblePixels) {
    // A sprite of height 0: open at the bottom.
    LAYER_SPRITE* open = Over(Plain(10, 0));
    open->SetPosition(20, 30, 0);
    EXPECT_TRUE(open->HitTest(20, 30, 0, 0));
    // Height 0 puts no lower limit on y, so 5000 hits; the top at 30 and the columns 20 to 29
    // still bound the sprite.
    EXPECT_TRUE(open->HitTest(29, 5000, 0, 0));
    EXPECT_FALSE(open->HitTest(20, 29, 0, 0));
    EXPECT_FALSE(open->HitTest(30, 40, 0, 0));

    // Plain pixels: the key colour and, with bit 1, alpha 0 miss.
    KVBITMAP pixels;
    pixels.CreateFilled(4, 2, 0x07E0, 32);
    pixels.GetColorPlane()[1] = KEY;
    pixels.GetAlphaPlane()[2] = 0;
    LAYER_SPRITE plain;
    plain.SetBitmap(&pixels, false, false);
    EXPECT_TRUE(plain.HitTestPixel(0, 0, 0, 0));
    EXPECT_FALSE(plain.HitTestPixel(1, 0, 0, 0));
    EXPECT_TRUE(plain.HitTestPixel(2, 0, 0, 0)) << "without bit 1 the alpha plane is not read";
    plain.SetFlags(LAYER_SPRITE::FLAG_ALPHA_PLANE);
    EXPECT_FALSE(plain.HitTestPixel(2, 0, 0, 0));
    EXPECT_FALSE(plain.HitTestPixel(4, 0, 0, 0)) << "outside";
    // Transformed sprites are hit anywhere in their rectangle.
    plain.SetFlags(LAYER_SPRITE::FLAG_ZOOM);
    // Column 1 still holds the key colour; with zoom on, that no longer makes it a miss.
    EXPECT_TRUE(plain.HitTestPixel(1, 0, 0, 0));
    plain.ClearFlags(LAYER_SPRITE::FLAG_ZOOM | LAYER_SPRITE::FLAG_ALPHA_PLANE);
    // Columns count from the source x.
    plain.SetSourceRect(1, 0, 2, 2);
    EXPECT_FALSE(plain.HitTestPixel(0, 0, 0, 0)) << "column 1 is the key colour";
    // Bitmap column 1 + 1 = 2 has alpha 0 but hits, since the alpha flag was cleared again.
    EXPECT_TRUE(plain.HitTestPixel(1, 0, 0, 0));

    // Compressed rows are read as they are: transparent, blue, a red run.
    RUN_LENGTH_IMAGE image;
    image.palette = {0x0000, 0x001F, 0xF800};
    image.width = 6;
    image.height = 2;
    // Row 0 fills 1 + 1 + 3 + 1 = 6 columns: index 0, index 1, a run of three of index 2, and
    // index 0 again. Row 1 is a single transparent run of 6.
    image.rows = {{0, 1, 254, 2, 3, 0}, {255, 6}};
    std::unique_ptr<KVBITMAP> compressed = MakeCompressed(image);
    LAYER_SPRITE packed;
    packed.SetBitmap(compressed.get(), false, false);
    struct CASE {
        int32_t x, y;
        bool hit;
    };
    for (const CASE& c : {CASE{0, 0, false}, CASE{1, 0, true}, CASE{2, 0, true}, CASE{4, 0, true}, CASE{5, 0, false},
                          CASE{3, 1, false}}) {
        EXPECT_EQ(packed.HitTestPixel(c.x, c.y, 0, 0), c.hit) << c.x << "," << c.y;
    }
    EXPECT_TRUE(compressed->IsCompressed()) << "read without expanding";
    packed.SetSourceRect(3, 0, 3, 1);
    // Source x 3 turns points 1 and 2 into columns 4 and 5: the end of the red run and the
    // transparent pixel after it.
    EXPECT_TRUE(packed.HitTestPixel(1, 0, 0, 0));
    EXPECT_FALSE(packed.HitTestPixel(2, 0, 0, 0));
}

}  // namespace

}  // namespace layer_sprite_test
