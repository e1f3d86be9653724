// Sprite descriptions and loading images into sprites, over real files in
// the "app" root, the real bitmap cache and the bitmap provider.
#include "graphics/sprite_loading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "graphics/core/sprite_image_opener.h"
#include "graphics/gui.h"
#include "graphics/image_names.h"
#include "tests/graphics/image_provider_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace graphics_test {
namespace sprite_loading_test {

// Load flag that asks for a bitmap at twice its size; it is also part of the key under which the
// bitmap is cached.
constexpr uint32_t DOUBLED = 0x2000000;
// Added to the bitmap's load flags by a description without a combining flag, so the cache key
// differs from the flags the caller passed.
constexpr uint32_t CACHE_MARK = 0x200000;

class SpriteLoadingTest : public ImageProviderTest {
protected:
    void TearDown() override {
        // The double size setting outlives a test, so it is put back here even when a test stops
        // half way.
        SetUiDoubleSize(false);
        ImageProviderTest::TearDown();
    }
    SPRITE_IMAGE_PTR Describe(const char16_t* name, uint32_t flags = 0) {
        return SPRITE_IMAGE_CACHE::LoadDescription(app_.App(), W(name), flags);
    }
    // Looks for the exact pair of name and load flags, which is how the tests see what flags a
    // bitmap was loaded with.
    bool Cached(const char16_t* name, uint32_t flags) { return GetBitmapCacheType()->Contains(W(name), flags); }
};

TEST_F(SpriteLoadingTest, DescriptionDefaultsAndKeys) {
    Write("arrow.bmp", BmpBytes(4, 6, 24, 255, 0, 0));
    Write("arrow.spr", "DefAlpha=100\nDefRotate=2048\nDefZoom=512\nDefPhase=3\nDefFlags=3\n"
                       "DefXResizeAxis=2\nDefYResizeAxis=-1\nStripes=2\n");
    SPRITE_IMAGE_PTR record = Describe(u"arrow.spr");
    ASSERT_TRUE(record);
    ASSERT_NE(record->bitmap, nullptr);
    EXPECT_EQ(record->bitmap->GetWidth(), 4);  // no "bmp" key: arrow.bmp
    // 100 does not come back whole: 36 is what is left of it modulo 64.
    EXPECT_EQ(record->GetDefaultAlpha(), 36);
    EXPECT_EQ(record->GetDefaultPhase(), 3);
    // The angle is kept in units of 1024, so 2048 gives 2.
    EXPECT_EQ(record->defaultAngle, 2);
    EXPECT_EQ(record->defaultZoom, 512);
    EXPECT_EQ(record->defaultFlags, 1u);  // no alpha values: bit 1 cleared
    EXPECT_EQ(record->axisX, 2);
    EXPECT_EQ(record->axisY, -1);
    // Stripes is the height of a frame, not the number of frames: 2 rows out of the bitmap's 6.
    EXPECT_EQ(record->frameHeight, 2);
    EXPECT_TRUE(Cached(u"arrow.bmp", CACHE_MARK));

    // A named bitmap with alpha values keeps bit 1; a combining flag keeps
    // the cache mark off; bmpflags reach the bitmap's load flags.
    Write("glass.bmp", BmpBytes(2, 2, 32, 0, 0, 255, 128));
    Write("glass.spr", "bmp=\"glass.bmp\"\nDefFlags=0x1002\nbmpflags=0x10000\n");
    SPRITE_IMAGE_PTR glass = Describe(u"glass.spr");
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->defaultFlags, 0x1002u);
    EXPECT_TRUE(Cached(u"glass.bmp", 0x10000));
    EXPECT_EQ(glass->GetDefaultAlpha(), 32);
    EXPECT_EQ(glass->defaultZoom, 1024);

    Write("none.spr", "bmp=\"nothing.bmp\"\n");
    // A missing bitmap fails the whole description, just as a missing description file does.
    EXPECT_FALSE(Describe(u"none.spr"));
    EXPECT_FALSE(Describe(u"absent.spr"));
}

// Start frames from 0 to 1023 are kept and the others tried here become 0. The value is not simply
// cut to ten bits, since -1 would then give 1023. The alpha value is checked as well, so that a
// bad phase cannot disturb it unnoticed.
TEST_F(SpriteLoadingTest, AStartFrameTheRecordCannotHoldStartsAtTheFirst) {
    Write("phase.bmp", BmpBytes(2, 2, 24, 0, 0, 255));
    struct CASE {
        const char* phase;
        int32_t expected;
    };
    const CASE cases[] = {{"5", 5},  {"1023", 1023},       {"1024", 0},
                          {"-1", 0}, {"2147483647", 0},    {"-2147483648", 0}};
    int file = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.phase);
        const std::string name = "phase" + std::to_string(file++) + ".spr";
        Write(name, std::string("bmp=\"phase.bmp\"\nDefAlpha=12\nDefPhase=") + c.phase + "\n");
        const std::u16string wide(name.begin(), name.end());
        SPRITE_IMAGE_PTR record = Describe(wide.c_str());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->GetDefaultPhase(), c.expected);
        EXPECT_EQ(record->GetDefaultAlpha(), 12);
    }
}

TEST_F(SpriteLoadingTest, DoubledStripesThemePathsAndShortBitmaps) {
    Write("strip.bmp", BmpBytes(2, 20, 24, 0, 255, 0));
    Write("strip.spr", "Stripes=20\n");
    SPRITE_IMAGE_PTR doubled = Describe(u"strip.spr", DOUBLED | 0x05);
    ASSERT_TRUE(doubled);
    // Doubling scales the frame along with the bitmap: 20 rows become 40 in both, so it is still
    // one frame.
    EXPECT_EQ(doubled->frameHeight, 40);
    EXPECT_EQ(doubled->bitmap->GetHeight(), 40);
    EXPECT_TRUE(Cached(u"strip.bmp", CACHE_MARK | DOUBLED | 0x05));

    Write("t0/skin.bmp", BmpBytes(3, 3, 24, 0, 0, 0));
    Write("themed.spr", "bmp=\"~/skin.bmp\"\n");
    SPRITE_IMAGE_PTR themed = Describe(u"themed.spr");
    ASSERT_TRUE(themed);
    EXPECT_EQ(themed->bitmap->GetWidth(), 3);
    ASSERT_FALSE(theme_->asked.empty());
    // The "~/" is taken off before the theme is asked, so the request reads "skin.bmp" while the
    // file is found under t0.
    EXPECT_EQ(theme_->asked.back(), std::make_pair(std::u16string(u"skin.bmp"), 0));

    Write("tall.spr", "bmp=\"strip.bmp\"\nStripes=21\n");
    SPRITE_IMAGE_PTR tall = Describe(u"tall.spr");
    ASSERT_TRUE(tall);
    // One row more than the bitmap's 20 leaves no whole frame, so the height becomes 0, yet the
    // load still succeeds.
    EXPECT_EQ(tall->frameHeight, 0);

    // A bitmap name is its own description with the defaults.
    SPRITE_IMAGE_PTR plain = Describe(u"strip.bmp");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->frameHeight, 0);
    EXPECT_EQ(plain->GetDefaultAlpha(), 32);
}

TEST_F(SpriteLoadingTest, AnimationsComeInFileOrder) {
    Write("anim.bmp", BmpBytes(2, 8, 24, 1, 2, 3));
    Write("anim.spr", "Animation=\"walk\", 3, \"a\", \"\", \"c\"\nStripes=2\nAnimation=\"stand\"\n");
    SPRITE_IMAGE_PTR record = Describe(u"anim.spr");
    ASSERT_TRUE(record);
    ASSERT_EQ(record->animations.size(), 2u);
    EXPECT_STREQ(record->animations[0].name.GetText(), "walk");
    EXPECT_EQ(record->animations[0].speed, 3);
    EXPECT_STREQ(record->animations[0].texts[0].GetText(), "a");
    EXPECT_TRUE(record->animations[0].texts[1].IsEmpty());
    EXPECT_STREQ(record->animations[0].texts[2].GetText(), "c");
    EXPECT_STREQ(record->animations[1].name.GetText(), "stand");
    // An entry with only a name gets speed 1.
    EXPECT_EQ(record->animations[1].speed, 1);
}

TEST_F(SpriteLoadingTest, AMissingVariantLoadsTheBaseAndIsRegisteredUnderTheAskedName) {
    // The settings are the base's; the bitmap follows the asked name.
    Write("knob.bmp", BmpBytes(2, 2, 24, 9, 9, 9));
    Write("knob@night.bmp", BmpBytes(6, 2, 24, 9, 9, 9));
    Write("knob.spr", "DefAlpha=20\n");
    SPRITE_IMAGE* image = sprites_->GetDescribed(W(u"knob@night.spr"), 0, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDefaultAlpha(), 20);
    EXPECT_EQ(image->bitmap->GetWidth(), 6);
    EXPECT_EQ(sprites_->Find(W(u"knob@night.spr"), 0), sprites_->IndexOf(image));
    sprites_->Release(image);
}

// A frame count of 2 becomes part of the cached name, so "x.bmp" and "x.bmp#2" are separate
// bitmaps that start with the same pixel. A count of 0 or 1 keeps the plain name.
TEST_F(SpriteLoadingTest, FrameCountsMakeTheirOwnCacheEntries) {
    Write("x.bmp", BmpBytes(2, 4, 24, 200, 100, 50));
    SPRITE_IMAGE* single = sprites_->CreateImage(W(u"x.bmp"), false, false, 1, 0);
    SPRITE_IMAGE* framed = sprites_->CreateImage(W(u"x.bmp"), false, false, 2, 0);
    ASSERT_TRUE(single && framed);
    EXPECT_NE(single->bitmap, framed->bitmap);
    EXPECT_TRUE(Cached(u"x.bmp", 0));
    EXPECT_TRUE(Cached(u"x.bmp#2", 0));
    EXPECT_EQ(single->bitmap->GetColorPlane()[0], framed->bitmap->GetColorPlane()[0]);
    SPRITE_IMAGE* option = sprites_->CreateImage(W(u"x.bmp"), true, true, 0, 3);
    ASSERT_NE(option, nullptr);
    // The last argument, 3, lands in the low bits, and the two true arguments together add DOUBLED
    // and 0x4000000.
    EXPECT_TRUE(Cached(u"x.bmp", 3 | DOUBLED | 0x4000000));
    EXPECT_EQ(sprites_->CreateImage(W(u"y.bmp"), false, false, 0, 0), nullptr);
    sprites_->Release(single);
    sprites_->Release(framed);
    sprites_->Release(option);
}

// One sprite serves for all the loads, so the later steps also check that nothing is left from the
// earlier ones: the alpha flag goes away with an opaque bitmap, and the image becomes null when a
// load fails.
TEST_F(SpriteLoadingTest, LoadingIntoSprites) {
    LAYER_SPRITE sprite;
    {
        test_support::LOG_CAPTURE log("main");
        EXPECT_FALSE(LoadImageIntoSprite(&sprite, W(u"gone.bmp"), false, false, 0));
        EXPECT_EQ(log.Count("main", 2, "Can't load bitmap 'gone.bmp'"), 1) << log.Dump();
    }

    // Four frames of a 100-row bitmap with an alpha plane.
    Write("tiles.bmp", BmpBytes(3, 100, 32, 1, 2, 3, 255));
    IMAGE_NAME name = ParseImageName(W(u"tiles.bmp#4"), true);
    ASSERT_TRUE(LoadNamedImage(name, &sprite));
    ASSERT_NE(sprite.GetImage(), nullptr);
    EXPECT_EQ(sprite.GetImage()->frameHeight, 25);
    EXPECT_TRUE(sprite.GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE);
    EXPECT_EQ(sprite.GetBitmap()->GetPitch(), 3);
    EXPECT_TRUE(Cached(u"tiles.bmp#4", 0));

    Write("opaque.bmp", BmpBytes(3, 10, 24, 1, 2, 3));
    IMAGE_NAME opaque = ParseImageName(W(u"opaque.bmp"), true);
    ASSERT_TRUE(LoadNamedImage(opaque, &sprite));
    EXPECT_FALSE(sprite.GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE);
    // Without a frame count the whole bitmap is one frame of 10 rows here, unlike the 0 that
    // LoadDescription leaves in its record.
    EXPECT_EQ(sprite.GetImage()->frameHeight, 10);

    // A description: the sprite takes the shared record's defaults; the
    // double-size flag asks for it doubled.
    SetUiDoubleSize(true);
    Write("dial.bmp", BmpBytes(5, 8, 24, 7, 7, 7));
    Write("dial.spr", "DefAlpha=12\nDefRotate=4096\nStripes=2\nDefPhase=1\n");
    IMAGE_NAME dial = ParseImageName(W(u"dial.spr"), true);
    ASSERT_TRUE(LoadNamedImage(dial, &sprite));
    EXPECT_EQ(sprite.GetAlpha(), 12);
    EXPECT_EQ(sprite.GetAngle(), 4);
    // Doubled, the 5 by 8 bitmap is 10 by 16 and its frame of 2 rows has 4, so one frame is drawn
    // as 10 by 4.
    EXPECT_EQ(sprite.GetDrawnWidth(), 10);
    EXPECT_EQ(sprite.GetDrawnHeight(), 4);
    EXPECT_EQ(sprite.GetFrameIndex(), 1);
    EXPECT_GE(sprites_->Find(W(u"dial.spr"), DOUBLED), 0);

    IMAGE_NAME missing = ParseImageName(W(u"missing.spr"), true);
    EXPECT_FALSE(LoadNamedImage(missing, &sprite));
    EXPECT_EQ(sprite.GetImage(), nullptr);
}


TEST(FrameFittingTest, FramesAreFittedToWholeFramesOfTheBitmap) {
    struct CASE {
        int32_t bitmapHeight;
        int32_t frameHeight;
        uint16_t fitted;
    };
    // The number of frames is rounded down first and the height is then shared among them: 100 /
    // 30 gives 3 frames, and 100 / 3 gives 33. A frame height of 0 means the whole bitmap, and a
    // bitmap shorter than one frame gives 0.
    for (const CASE& c : {CASE{100, 30, 33}, CASE{90, 30, 30}, CASE{100, 0, 100}, CASE{20, 30, 0}, CASE{0, 30, 0},
                          CASE{0, 0, 0}}) {
        EXPECT_EQ(FitFrameHeight(c.bitmapHeight, c.frameHeight), c.fitted) << c.bitmapHeight << "/" << c.frameHeight;
    }
}

TEST_F(SpriteLoadingTest, NamedSpritesLoadThroughTheTheme) {
    // The provider is the sprites' opener while it lives.
    ASSERT_EQ(GetSpriteImageOpener(), provider_.get());
    Write("t8/strip.bmp", BmpBytes(3, 100, 24, 1, 2, 3));
    Write("t8/strip.spr", "Stripes=30\n");
    LAYER_SPRITE strip("strip.spr");
    strip.LoadBitmap();
    ASSERT_TRUE(strip.IsLoaded());
    EXPECT_EQ(strip.GetFrameHeight(), 33);
    EXPECT_EQ(strip.GetFrameCount(), 3);
    EXPECT_EQ(strip.GetDrawnHeight(), 33);

    Write("t1/plain.bmp", BmpBytes(4, 10, 24, 1, 2, 3));
    LAYER_SPRITE plain("plain.bmp#2");
    plain.LoadBitmap();
    ASSERT_TRUE(plain.IsLoaded());
    EXPECT_EQ(plain.GetFrameHeight(), 5);
    // The chosen frame belongs to the sprite and not to the loaded bitmap, so it must survive
    // unloading and loading again.
    plain.SetFrame(1);
    plain.UnloadBitmap();
    plain.LoadBitmap();
    EXPECT_EQ(plain.GetFrameIndex(), 1);
}

// The child's captured log, written out as the program ends.
test_support::LOG_CAPTURE* g_childLog = nullptr;
// A death test matches its pattern against the child's stderr, and this puts the captured messages
// there. In the parent g_childLog stays null.
void DumpChildLog() {
    if (g_childLog) std::fprintf(stderr, "LOG[%s]\n", g_childLog->Dump().c_str());
}

TEST_F(SpriteLoadingTest, AMissingNamedImageIsLoggedAndEndsTheProgram) {
    // This style starts the program again for the child, so the lines before EXPECT_EXIT run there
    // too. The changed folder and g_childLog stay within the child's process and do not reach
    // other tests. The child must end through exit, since an abrupt end would skip the atexit
    // handler that prints the log.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testing_support::TempDir folder;
    EXPECT_EXIT(
        {
            // The error log goes into the child's own folder.
            std::filesystem::current_path(folder.path());
            g_childLog = new test_support::LOG_CAPTURE("main");
            std::atexit(&DumpChildLog);
            LAYER_SPRITE sprite("nowhere.bmp");
            sprite.LoadBitmap();
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Failed to open bitmap file: nowhere.bmp"));
}

}  // namespace sprite_loading_test
}  // namespace graphics_test
