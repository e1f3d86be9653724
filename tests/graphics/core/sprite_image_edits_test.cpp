#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "graphics/core/hue_shift.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "graphics/core/sprite_image_cache.h"
#include "tests/graphics/core/image_cache_fixture.h"

namespace sprite_image_edits_test {

namespace {

using graphics_test::ImageCacheTest;

constexpr uint16_t RED = 0xF800;
constexpr uint16_t BLUE = 0x001F;
constexpr uint16_t KEY = 0xF81F;

class SpriteImageEditsTest : public ImageCacheTest {
protected:
    // A private bitmap of one colour per frame, with an alpha plane of alpha
    // when alpha >= 0, that the sprite owns (given back through the bitmap
    // cache).
    static void GiveStrip(LAYER_SPRITE& sprite, int16_t width, int16_t frameHeight,
                          std::initializer_list<uint16_t> colours, int alpha) {
        std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
        const int16_t height = static_cast<int16_t>(frameHeight * colours.size());
        bitmap->CreatePlanes(width, height, alpha >= 0);
        int16_t frame = 0;
        for (uint16_t colour : colours) {
            for (int32_t i = 0; i < width * frameHeight; ++i) {
                bitmap->GetColorPlane()[frame * width * frameHeight + i] = colour;
                if (alpha >= 0) bitmap->GetAlphaPlane()[frame * width * frameHeight + i] = static_cast<uint8_t>(alpha);
            }
            ++frame;
        }
        if (alpha >= 0) bitmap->SetFlags(KVBITMAP::FLAG_ALPHA);
        sprite.SetBitmap(bitmap.release(), false, true);
        sprite.SetFrameHeight(static_cast<uint16_t>(frameHeight));
    }
};

TEST_F(SpriteImageEditsTest, RectanglesTakeTheirColourAndAlpha) {
    struct CASE {
        bool hasColour;
        uint16_t colour;
        bool hasAlpha;
        uint8_t alpha;
        uint16_t wantColour;
        int wantAlpha;  // -1: no alpha plane
        uint8_t wantOpacity;
    };
    const CASE cases[] = {
        {false, 0, false, 0, 0, -1, 32},
        {true, RED, false, 0, RED, -1, 32},
        {true, RED, true, 16, RED, 16, 16},
        {false, RED, true, 16, 0, 0, 16},
    };
    for (const CASE& c : cases) {
        const int32_t entries = sprites_->GetCount();
        LAYER_SPRITE sprite;
        sprite.CreateRectangle(10, 20, c.hasColour, c.colour, c.hasAlpha, c.alpha);
        const KVBITMAP* bitmap = sprite.GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetWidth(), 10);
        EXPECT_EQ(bitmap->GetHeight(), 20);
        EXPECT_EQ(bitmap->GetColorPlane()[10 * 20 - 1], c.wantColour);
        EXPECT_TRUE(sprite.IsSharedImage());
        EXPECT_EQ(sprites_->GetCount(), entries + 1);
        EXPECT_EQ(sprite.GetAlpha(), c.wantOpacity);
        if (c.wantAlpha < 0) {
            EXPECT_EQ(bitmap->GetAlphaPlane(), nullptr);
            EXPECT_EQ(sprite.GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE, 0u);
        } else {
            ASSERT_NE(bitmap->GetAlphaPlane(), nullptr);
            EXPECT_EQ(bitmap->GetAlphaPlane()[10 * 20 - 1], c.wantAlpha);
            EXPECT_NE(sprite.GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE, 0u);
            EXPECT_NE(sprite.GetImage()->defaultFlags & LAYER_SPRITE::FLAG_ALPHA_PLANE, 0u);
            EXPECT_EQ(sprite.GetImage()->GetDefaultAlpha(), c.wantOpacity);
        }
    }
}

TEST_F(SpriteImageEditsTest, ASolidIsTransparentWithOnlyTheAlphaFlag) {
    LAYER_SPRITE sprite;
    sprite.CreateSolid(3, 2, BLUE, false);
    EXPECT_EQ(sprite.GetFlags(), 0x2u);
    const KVBITMAP* bitmap = sprite.GetBitmap();
    ASSERT_NE(bitmap->GetAlphaPlane(), nullptr);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bitmap->GetAlphaPlane()[i], 0);
        EXPECT_EQ(bitmap->GetColorPlane()[i], BLUE);
    }
    EXPECT_FALSE(sprite.IsSharedImage());
    LAYER_SPRITE shared;
    const int32_t entries = sprites_->GetCount();
    shared.CreateSolid(3, 2, BLUE, true);
    EXPECT_EQ(sprites_->GetCount(), entries + 1);
    EXPECT_EQ(shared.GetFlags(), 0x2u);
}

// One source pixel of weight a blended over one target pixel of alpha d.
TEST_F(SpriteImageEditsTest, BlendingWeighsTheSourceAgainstTheTargetAlpha) {
    struct CASE {
        uint16_t target;
        uint8_t targetAlpha;
        int sourceAlpha;
        int32_t divisor;
        uint16_t wantColour;
        uint8_t wantAlpha;
    };
    const CASE cases[] = {
        {BLUE, 0, 16, 1, RED, 16},      // over nothing: the source as it is
        {BLUE, 32, 16, 1, 0x780F, 32},  // over opaque: the average
        {BLUE, 20, 32, 1, RED, 32},     // full weight replaces
        {BLUE, 20, 0, 1, BLUE, 20},     // no weight changes nothing
        {0, 16, 16, 1, 0xA000, 24},     // both translucent
        {BLUE, 0, 32, 2, RED, 16},      // the divisor lowers the weight
        {BLUE, 0, 32, 0, RED, 32},      // a divisor of 0 counts as 1
        {BLUE, 0, -1, 1, RED, 32},      // no alpha plane: opaque
    };
    for (const CASE& c : cases) {
        LAYER_SPRITE target;
        target.CreateSolid(1, 1, c.target, false);
        target.GetBitmap()->GetAlphaPlane()[0] = c.targetAlpha;
        LAYER_SPRITE source;
        GiveStrip(source, 1, 1, {RED}, c.sourceAlpha);
        target.BlendSprite(source, 0, 0, c.divisor, nullptr);
        EXPECT_EQ(target.GetBitmap()->GetColorPlane()[0], c.wantColour) << c.sourceAlpha << " over " << int(c.targetAlpha);
        EXPECT_EQ(target.GetBitmap()->GetAlphaPlane()[0], c.wantAlpha) << c.sourceAlpha << " over " << int(c.targetAlpha);
    }
}

TEST_F(SpriteImageEditsTest, BlendingKeepsToTheAreaTheClipAndTheFrames) {
    LAYER_SPRITE target;
    target.CreateSolid(4, 2, BLUE, false);
    LAYER_SPRITE source;
    // Two frames 3 x 1: green, then red with a key-coloured middle pixel.
    GiveStrip(source, 3, 1, {0x07E0, RED}, -1);
    source.GetBitmap()->GetColorPlane()[4] = KEY;
    source.SetFrame(1);
    source.SetFlags(LAYER_SPRITE::FLAG_COLOR_KEY);
    // Offset by (2, 1): only columns 2 and 3 of row 1 are inside; column 3
    // gets the key pixel and stays; the clip would stop at column 3 anyway.
    const platform::RECT clip{0, 0, 4, 2};
    target.BlendSprite(source, 2, 1, 1, &clip);
    const uint16_t* colours = target.GetBitmap()->GetColorPlane();
    const uint8_t* alphas = target.GetBitmap()->GetAlphaPlane();
    for (int i = 0; i < 8; ++i) {
        const bool drawn = i == 6;
        EXPECT_EQ(colours[i], drawn ? RED : BLUE) << i;
        EXPECT_EQ(alphas[i], drawn ? 32 : 0) << i;
    }
    // A clip that leaves nothing, and negative offsets, draw nothing outside.
    const platform::RECT none{1, 1, 1, 2};
    target.BlendSprite(source, 0, 0, 1, &none);
    target.BlendSprite(source, -3, -1, 1, nullptr);
    EXPECT_EQ(colours[0], BLUE);
    EXPECT_EQ(colours[6], RED);

    // A target without an alpha plane stays as it is.
    LAYER_SPRITE opaque;
    GiveStrip(opaque, 2, 2, {BLUE}, -1);
    opaque.BlendSprite(source, 0, 0, 1, nullptr);
    EXPECT_EQ(opaque.GetBitmap()->GetColorPlane()[0], BLUE);
}

TEST_F(SpriteImageEditsTest, ResizingKeepsTheFramesAndNeedsLeaveToEnlarge) {
    LAYER_SPRITE sprite;
    GiveStrip(sprite, 10, 30, {RED, BLUE, KEY}, -1);
    ASSERT_EQ(sprite.GetFrameCount(), 3);
    sprite.ResizeBitmap(10, 180, false);
    EXPECT_EQ(sprite.GetBitmap()->GetHeight(), 90);
    EXPECT_EQ(sprite.GetFrameHeight(), 30);

    sprite.SetFrame(1);
    sprite.ResizeBitmap(10, 180, true);
    EXPECT_EQ(sprite.GetBitmap()->GetHeight(), 180);
    EXPECT_EQ(sprite.GetFrameHeight(), 60);
    EXPECT_EQ(sprite.GetDrawnHeight(), 60);
    EXPECT_EQ(sprite.GetDrawnWidth(), 10);
    EXPECT_EQ(sprite.GetFrameCount(), 3);
    EXPECT_EQ(sprite.GetFrameIndex(), 1);
    EXPECT_EQ(sprite.GetSourceRect().y, 60);
    EXPECT_EQ(sprite.GetBitmap()->GetColorPlane()[70 * 10], BLUE);

    sprite.ResizeBitmap(5, 45, false);
    EXPECT_EQ(sprite.GetBitmap()->GetWidth(), 5);
    EXPECT_EQ(sprite.GetFrameHeight(), 15);
    EXPECT_EQ(sprite.GetDrawnWidth(), 5);
}

TEST_F(SpriteImageEditsTest, StretchingPlacesTheAxes) {
    LAYER_SPRITE sprite;
    GiveStrip(sprite, 100, 40, {RED}, -1);
    struct CASE {
        int32_t axisX;
        int16_t wantAxisX;
    };
    for (const CASE& c : {CASE{0, 50}, CASE{-10, 90}, CASE{30, 30}, CASE{500, 100}}) {
        sprite.SetSize(200, 40, c.axisX, 0);
        EXPECT_EQ(sprite.GetAxisX(), c.wantAxisX) << c.axisX;
        EXPECT_EQ(sprite.GetAxisY(), 20);
        EXPECT_NE(sprite.GetFlags() & LAYER_SPRITE::FLAG_RESIZED, 0u);
        EXPECT_EQ(sprite.GetDrawnWidth(), 200);
    }
    sprite.SetSize(-1, -1, 0, 0);
    EXPECT_EQ(sprite.GetFlags() & LAYER_SPRITE::FLAG_RESIZED, 0u);
    EXPECT_EQ(sprite.GetDrawnWidth(), 100);
    EXPECT_EQ(sprite.GetDrawnHeight(), 40);
}

TEST_F(SpriteImageEditsTest, CopiesShareCountedImagesAndCloneCachedPrivateOnes) {
    // A shared image: one more use.
    LAYER_SPRITE shared;
    shared.CreateRectangle(4, 4, true, RED, false, 0);
    const int32_t entry = sprites_->IndexOf(shared.GetImage());
    ASSERT_GE(entry, 0);
    {
        LAYER_SPRITE copy;
        copy.CopyFrom(shared);
        EXPECT_EQ(copy.GetImage(), shared.GetImage());
        EXPECT_EQ(sprites_->GetEntry(entry)->useCount, 2);
    }
    EXPECT_EQ(sprites_->GetEntry(entry)->useCount, 1);

    // A private image over a cached bitmap: a clone with the same pixels
    // and the copied state; position comes from the image.
    LAYER_SPRITE own;
    GiveStrip(own, 2, 3, {RED, BLUE}, 20);
    own.SetFrame(1);
    own.SetAlpha(12);
    own.SetPosition(7, 8, 9);
    own.SetFlags(LAYER_SPRITE::FLAG_ZOOM);
    own.SetSize(4, 3, 0, 0);
    LAYER_SPRITE copy;
    copy.CopyFrom(own);
    ASSERT_NE(copy.GetBitmap(), nullptr);
    EXPECT_NE(copy.GetBitmap(), own.GetBitmap());
    EXPECT_NE(copy.GetImage(), own.GetImage());
    EXPECT_EQ(copy.GetBitmap()->GetColorPlane()[6], BLUE);
    EXPECT_EQ(copy.GetBitmap()->GetAlphaPlane()[5], 20);
    EXPECT_EQ(copy.GetFrameIndex(), 1);
    EXPECT_EQ(copy.GetAlpha(), 12);
    EXPECT_EQ(copy.GetFlags(), own.GetFlags());
    EXPECT_EQ(copy.GetDrawnWidth(), 4);
    EXPECT_EQ(copy.GetX(), 0);
    EXPECT_EQ(copy.GetZ(), 0);

    // The copying constructions take the loaded bit, or the given one.
    LAYER_SPRITE loaded(true);
    loaded.CreateRectangle(2, 2, false, 0, false, 0);
    EXPECT_TRUE(LAYER_SPRITE::ConstructCopy(loaded)->IsLoaded());
    const std::unique_ptr<LAYER_SPRITE> unloaded = LAYER_SPRITE::ConstructCopy(loaded, false);
    EXPECT_FALSE(unloaded->IsLoaded());
    EXPECT_EQ(unloaded->GetImage(), loaded.GetImage());

    // A private image over a bitmap the caller owns: both show that bitmap,
    // and it is freed by neither (the sanitizer run checks the frees).
    KVBITMAP outside;
    outside.CreateColor(2, 2, BLUE);
    LAYER_SPRITE borrowed;
    borrowed.SetBitmap(&outside, false, false);
    {
        LAYER_SPRITE again;
        again.CopyFrom(borrowed);
        EXPECT_EQ(again.GetBitmap(), &outside);
    }
    EXPECT_EQ(outside.GetColorPlane()[0], BLUE);
}

TEST_F(SpriteImageEditsTest, ABitmapHueShiftsThePixelsOnce) {
    LAYER_SPRITE sprite;
    GiveStrip(sprite, 2, 2, {RED}, -1);
    sprite.SetBitmapHue(40);
    const uint16_t shifted = ShiftHue565(RED, 40);
    ASSERT_NE(shifted, RED);
    EXPECT_EQ(sprite.GetBitmap()->GetColorPlane()[3], shifted);
    sprite.SetBitmapHue(40);
    EXPECT_EQ(sprite.GetBitmap()->GetColorPlane()[3], shifted);
    EXPECT_EQ(sprite.GetBitmap()->GetHue(), 40);
}

}  // namespace

}  // namespace sprite_image_edits_test
