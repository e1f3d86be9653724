#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/core/hue_shift.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "graphics/core/sprite_image_cache.h"
#include "graphics/core/sprite_image_opener.h"
#include "tests/graphics/core/image_cache_fixture.h"
#include "tests/support/test_support.h"

namespace sprite_image_loading_test {

namespace {

using graphics_test::ImageCacheTest;

constexpr uint16_t RED = 0xF800;

// Opens a name as a bitmap of the fixture's provider with the sprite's hue,
// as the theme's opener does with files.
class OPENER : public ISPRITE_IMAGE_OPENER {
public:
    bool OpenNamedImage(LAYER_SPRITE* sprite, const WSTRING& name) override {
        ++opened;
        SPRITE_IMAGE* image = SPRITE_IMAGE_CACHE::GetInstance()->CreateImage(name, false, false, 0, sprite->GetHue());
        if (image == nullptr) return false;
        image->frameHeight = frameHeight;
        sprite->TakeSharedImage(image, false);
        return true;
    }
    bool IsDoubled() override { return doubled; }

    bool doubled = false;
    uint16_t frameHeight = 0;
    int opened = 0;
};

class SpriteImageLoadingTest : public ImageCacheTest {
protected:
    void SetUp() override {
        ImageCacheTest::SetUp();
        SetSpriteImageOpener(&opener_);
        provider_.pictures[u"ball.bmp"] = {4, 12, 0x0100, false};
    }
    void TearDown() override {
        SetSpriteImageOpener(nullptr);
        ImageCacheTest::TearDown();
    }
    OPENER opener_;
};

TEST_F(SpriteImageLoadingTest, QuestionMarkNamesMakeRectangles) {
    struct CASE {
        const char* name;
        bool doubled;
        int8_t hue;
        int16_t width;  // 0: nothing loads
        int16_t height;
        uint16_t colour;
        int alpha;  // -1: no alpha plane
    };
    const CASE cases[] = {
        {"?|10|20", false, 0, 10, 20, 0, -1},
        {"?|10|20", true, 0, 20, 40, 0, -1},
        {"?|10|20|63488", false, 0, 10, 20, RED, -1},
        {"?|10|20|63488|16", false, 0, 10, 20, RED, 16},
        {"? 10 ||| 20 |63488", false, 0, 10, 20, RED, -1},  // blanks allowed, empty parts dropped
        {"??|7||3|", false, 0, 7, 3, 0, -1},
        {"?|10|20|63488", false, 40, 10, 20, ShiftHue565(RED, 40), -1},
        {"?|5", false, 0, 0, 0, 0, -1},
        {"?", false, 0, 0, 0, 0, -1},
        {"?|-4|20", false, 0, 0, 0, 0, -1},
    };
    for (const CASE& c : cases) {
        opener_.doubled = c.doubled;
        LAYER_SPRITE sprite(c.name);
        if (c.hue) sprite.SetHue(c.hue);
        sprite.LoadBitmap();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(opener_.opened, 0);
        if (c.width == 0) {
            EXPECT_FALSE(sprite.IsLoaded());
            EXPECT_EQ(sprite.GetBitmap(), nullptr);
            continue;
        }
        ASSERT_TRUE(sprite.IsLoaded());
        const KVBITMAP* bitmap = sprite.GetBitmap();
        EXPECT_EQ(bitmap->GetWidth(), c.width);
        EXPECT_EQ(bitmap->GetHeight(), c.height);
        EXPECT_EQ(sprite.GetDrawnHeight(), c.height);
        EXPECT_EQ(bitmap->GetColorPlane()[0], c.colour);
        if (c.alpha < 0) {
            EXPECT_EQ(bitmap->GetAlphaPlane(), nullptr);
        } else {
            ASSERT_NE(bitmap->GetAlphaPlane(), nullptr);
            EXPECT_EQ(bitmap->GetAlphaPlane()[0], c.alpha);
            EXPECT_EQ(sprite.GetAlpha(), c.alpha);
        }
    }
}

TEST_F(SpriteImageLoadingTest, NamedImagesLoadOnceAndKeepTheFrame) {
    opener_.frameHeight = 4;
    LAYER_SPRITE sprite("ball.bmp");
    sprite.LoadBitmap();
    ASSERT_TRUE(sprite.IsLoaded());
    EXPECT_EQ(opener_.opened, 1);
    EXPECT_EQ(sprite.GetFrameCount(), 3);
    sprite.SetFrame(2);
    sprite.LoadBitmap();
    EXPECT_EQ(opener_.opened, 1);

    sprite.UnloadBitmap();
    EXPECT_FALSE(sprite.IsLoaded());
    EXPECT_EQ(sprite.GetImage(), nullptr);
    sprite.LoadBitmap();
    EXPECT_EQ(opener_.opened, 2);
    EXPECT_EQ(sprite.GetFrameIndex(), 2);
    EXPECT_EQ(sprite.GetSourceRect().y, 8);
    EXPECT_EQ(sprite.GetDrawnHeight(), 4);

    // Without a name there is nothing to load or give back.
    LAYER_SPRITE nameless(true);
    nameless.CreateSolid(2, 2, RED, false);
    nameless.UnloadBitmap();
    EXPECT_NE(nameless.GetImage(), nullptr);

    LAYER_SPRITE missing("gone.bmp");
    missing.LoadBitmap();
    EXPECT_FALSE(missing.IsLoaded());
}

TEST_F(SpriteImageLoadingTest, AHueReloadsUnderItsOwnKey) {
    LAYER_SPRITE sprite("ball.bmp");
    sprite.LoadBitmap();
    EXPECT_EQ(FirstPixel(sprite.GetBitmap()), 0x0100);
    sprite.SetHue(5);
    // The provider adds the hue of the load flags to the colour.
    EXPECT_TRUE(sprite.IsLoaded());
    EXPECT_EQ(FirstPixel(sprite.GetBitmap()), 0x0105);
    EXPECT_EQ(provider_.loads, 2);
    sprite.SetHue(5);
    EXPECT_EQ(provider_.loads, 2);
}

TEST_F(SpriteImageLoadingTest, PreparingAHueRecoloursAPrivateCopy) {
    LAYER_SPRITE shared("ball.bmp");
    shared.LoadBitmap();
    LAYER_SPRITE sprite("ball.bmp");
    sprite.LoadBitmap();
    ASSERT_EQ(sprite.GetBitmap(), shared.GetBitmap());
    sprite.SetFlags(LAYER_SPRITE::FLAG_ZOOM);
    const uint32_t flags = sprite.GetFlags();

    sprite.PrepareHue(60);
    EXPECT_NE(sprite.GetBitmap(), shared.GetBitmap());
    EXPECT_EQ(sprite.GetFlags(), flags);
    EXPECT_EQ(FirstPixel(sprite.GetBitmap()), 0x0100);  // not shifted yet
    EXPECT_GE(sprites_->IndexOf(sprite.GetImage()), 0);
    sprite.SetBitmapHue(60);
    EXPECT_EQ(FirstPixel(sprite.GetBitmap()), ShiftHue565(0x0100, 60));
    EXPECT_EQ(FirstPixel(shared.GetBitmap()), 0x0100);

    // Hue 0 keeps the shared image.
    LAYER_SPRITE plain("ball.bmp");
    plain.LoadBitmap();
    plain.PrepareHue(0);
    EXPECT_EQ(plain.GetBitmap(), shared.GetBitmap());
    // An unloaded sprite is loaded first.
    LAYER_SPRITE later("ball.bmp");
    later.PrepareHue(30);
    EXPECT_TRUE(later.IsLoaded());
    EXPECT_NE(later.GetBitmap(), shared.GetBitmap());
}

TEST_F(SpriteImageLoadingTest, ImagesByPathKeepThePositionAndMayBeMissing) {
    LAYER_SPRITE sprite;
    sprite.SetPosition(3, 4, 5);
    sprite.SetHue(2);
    ASSERT_TRUE(sprite.LoadImageByPath(WSTRING::ConstructLiteral(u"ball.bmp"), true, false, false));
    EXPECT_EQ(FirstPixel(sprite.GetBitmap()), 0x0102);
    EXPECT_EQ(sprite.GetX(), 3);
    EXPECT_EQ(sprite.GetZ(), 5);
    EXPECT_EQ(sprite.GetDrawnWidth(), 4);
    EXPECT_FALSE(sprite.LoadImageByPath(WSTRING::ConstructLiteral(u"gone.bmp"), false, false, false));
    EXPECT_EQ(sprite.GetImage(), nullptr);
}

TEST_F(SpriteImageLoadingTest, AMissingImageThatMustExistEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testing_support::TempDir folder;
    EXPECT_EXIT(
        {
            // The error log goes into the child's own folder.
            std::filesystem::current_path(folder.path());
            LAYER_SPRITE sprite;
            sprite.LoadImageByPath(WSTRING::ConstructLiteral(u"gone.bmp"), true, false, false);
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace

}  // namespace sprite_image_loading_test
