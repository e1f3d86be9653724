#include <gtest/gtest.h>

#include <memory>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "graphics/core/sprite_image_cache.h"
#include "graphics/core/sprite_image_hold.h"
#include "tests/graphics/core/image_cache_fixture.h"

namespace sprite_image_hold_test {

using graphics_test::ImageCacheTest;

constexpr uint16_t GREEN = 0x07E0;

std::unique_ptr<KVBITMAP> Square(uint16_t colour) {
    std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
    bitmap->CreateColor(2, 2, colour);
    return bitmap;
}

std::unique_ptr<SPRITE_IMAGE> RecordOver(KVBITMAP* bitmap) {
    std::unique_ptr<SPRITE_IMAGE> record(new SPRITE_IMAGE());
    record->SetDefaultsFor(bitmap);
    return record;
}

// Letting go (by Reset, by a new hold, or by the holder's end) does what
// the hold says, once: a counted record is one use less in the cache, an
// own record takes its bitmap along, a record over a borrowed bitmap
// leaves the bitmap alone. The sanitizer run shows a leak or a double or
// wrong free.
TEST_F(ImageCacheTest, EachHoldLetsGoOfItsImageAsItSays) {
    KVBITMAP outside;
    outside.CreateColor(2, 2, GREEN);
    const int32_t entries = sprites_->GetCount();

    enum class LET_GO { RESET, NEW_HOLD, END };
    for (LET_GO how : {LET_GO::RESET, LET_GO::NEW_HOLD, LET_GO::END}) {
        SCOPED_TRACE(static_cast<int>(how));
        {
            SPRITE_IMAGE_HOLD hold;
            hold.HoldCounted(sprites_->AddImage(Square(GREEN).release(), true));
            EXPECT_TRUE(hold.IsCounted());
            EXPECT_EQ(sprites_->GetCount(), entries + 1);
            if (how == LET_GO::RESET) hold.Reset();
            if (how == LET_GO::NEW_HOLD) hold.HoldOverBorrowedBitmap(RecordOver(&outside));
            if (how != LET_GO::END) {
                EXPECT_EQ(sprites_->GetCount(), entries) << "the use was given back";
            }
        }
        EXPECT_EQ(sprites_->GetCount(), entries);
        {
            SPRITE_IMAGE_HOLD hold;
            hold.HoldOverBorrowedBitmap(RecordOver(&outside));
            EXPECT_TRUE(hold.IsOverBorrowedBitmap());
            EXPECT_EQ(hold->bitmap, &outside);
            if (how == LET_GO::RESET) hold.Reset();
            if (how == LET_GO::NEW_HOLD) hold.HoldOwn(RecordOver(Square(GREEN).release()));
        }
        EXPECT_EQ(outside.GetColorPlane()[0], GREEN) << "the borrowed bitmap is still there";
        {
            SPRITE_IMAGE_HOLD hold;
            hold.HoldOwn(RecordOver(Square(GREEN).release()));
            EXPECT_TRUE(hold.IsOwn());
            if (how == LET_GO::RESET) hold.Reset();
            if (how == LET_GO::NEW_HOLD) hold.HoldCounted(nullptr);
            if (how != LET_GO::END) {
                EXPECT_FALSE(hold);
            }
        }
    }
}

// The hold a sprite takes follows how the bitmap was given: shared makes a
// counted record of the cache, otherwise the sprite's own record, which
// takes the bitmap along only when it is cached.
TEST_F(ImageCacheTest, SpritesHoldTheirBitmapsAsTheyWereGiven) {
    KVBITMAP outside;
    outside.CreateColor(2, 2, GREEN);
    const int32_t entries = sprites_->GetCount();
    {
        LAYER_SPRITE shared;
        shared.SetBitmap(Square(GREEN).release(), true, true);
        EXPECT_TRUE(shared.IsSharedImage());
        EXPECT_EQ(sprites_->GetCount(), entries + 1);
        LAYER_SPRITE own;
        own.SetBitmap(Square(GREEN).release(), false, true);
        EXPECT_FALSE(own.IsSharedImage());
        LAYER_SPRITE borrowing;
        borrowing.SetBitmap(&outside, false, false);
        EXPECT_EQ(borrowing.GetBitmap(), &outside);
        LAYER_SPRITE copy;
        copy.CopyFrom(own);
        EXPECT_NE(copy.GetBitmap(), own.GetBitmap()) << "an own bitmap is copied, not shared";
    }
    EXPECT_EQ(sprites_->GetCount(), entries) << "the shared sprite gave its use back";
    EXPECT_EQ(outside.GetColorPlane()[0], GREEN);
}

}  // namespace sprite_image_hold_test
