#include "graphics/core/sprite_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/render_context.h"
#include "tests/graphics/core/image_cache_fixture.h"
#include "tests/graphics/core/recording_surface.h"

namespace sprite_layer_test {

namespace {

using graphics_test::RECORDING_SURFACE;
using platform::RECT;

// Writes down what the layers ask of it, with the flags and opacity each
// sprite has during its call.
class RECORDING_DRAWER : public ISPRITE_DRAWER {
public:
    struct DRAWN {
        LAYER_SPRITE* sprite;
        uint32_t flags;
        uint8_t alpha;
        SPRITE_CLIP clip;
        bool withClip;
    };
    void BeginLayer(RENDER_CONTEXT*, const SPRITE_CLIP* clip) override {
        calls.push_back("begin");
        lastClip = *clip;
    }
    void DrawSprite(RENDER_CONTEXT*, LAYER_SPRITE* sprite, const SPRITE_CLIP* clip) override {
        calls.push_back("draw");
        drawn.push_back(DRAWN{sprite, sprite->GetFlags(), sprite->GetAlpha(), clip ? *clip : SPRITE_CLIP{},
                              clip != nullptr});
    }
    void EndLayer(RENDER_CONTEXT*) override { calls.push_back("end"); }
    void ForgetSprite(LAYER_SPRITE* sprite) override { forgotten.push_back(sprite); }

    std::vector<std::string> calls;
    std::vector<DRAWN> drawn;
    std::vector<LAYER_SPRITE*> forgotten;
    SPRITE_CLIP lastClip{};
};

class SpriteLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSpriteDrawer(&drawer_);
        bitmap_.CreateColor(10, 8, 0x1234);
        root_.AddChild(&layer_, 0);
        layer_.SetPosition(20, 10);
        layer_.SetSize(200, 100);
        layer_.Update();  // from now on sprites invalidate their own areas
        surface_.invalidated.clear();
    }
    void TearDown() override {
        root_.RemoveChild(&layer_);
        SetSpriteDrawer(nullptr);
        SetCurrentDisplaySurface(nullptr);
    }

    // A new sprite over the test's bitmap.
    LAYER_SPRITE* NewSprite() {
        LAYER_SPRITE* sprite = new LAYER_SPRITE();
        sprite->SetBitmap(&bitmap_, false, false);
        return sprite;
    }
    RENDER_CONTEXT Context() {
        RENDER_CONTEXT context;
        context.draw = RECT{0, 0, 320, 240};
        context.clip = context.draw;
        return context;
    }
    std::vector<LAYER_SPRITE*> DrawnOrder() {
        std::vector<LAYER_SPRITE*> order;
        for (const auto& d : drawer_.drawn) order.push_back(d.sprite);
        return order;
    }

    RECORDING_SURFACE surface_{320, 240};
    RECORDING_DRAWER drawer_;
    KVBITMAP bitmap_;
    KVNODE_WITH_CHILDREN root_;
    SPRITE_LAYER layer_;
};

TEST_F(SpriteLayerTest, ConstructionValues) {
    SPRITE_LAYER layer;
    EXPECT_EQ(layer.GetKindCode(), 14);
    EXPECT_EQ(layer.GetFlags(), 0x1E8u);
    EXPECT_STREQ(layer.GetKindName(), "sprites");
    EXPECT_EQ(layer.GetDirty(), 1);
    EXPECT_EQ(layer.GetSpriteScale(), 1024);
    layer.SetSpriteScale(2048);
    EXPECT_EQ(layer.GetSpriteScale(), 2048);
    EXPECT_EQ(layer.GetSurfaceMode(), 0);
}

TEST_F(SpriteLayerTest, SpritesAreKeptInZOrderWithNegativeZLast) {
    LAYER_SPRITE* a = NewSprite();
    LAYER_SPRITE* b = NewSprite();
    LAYER_SPRITE* top = NewSprite();
    LAYER_SPRITE* hundred = NewSprite();
    LAYER_SPRITE* c = NewSprite();
    layer_.AddSprite(a, 0, 0, 0, 0, 0, 0);
    layer_.AddSprite(top, 0, 0, -1, 0, 0, 0);
    layer_.AddSprite(hundred, 0, 0, 100, 0, 0, 0);
    layer_.AddSprite(b, 0, 0, 0, 0, 0, 0);
    layer_.AddSprite(c, 0, 0, 0, 0, 0, 0);
    RENDER_CONTEXT context = Context();
    layer_.Draw(&context);
    EXPECT_EQ(DrawnOrder(), (std::vector<LAYER_SPRITE*>{a, b, c, hundred, top}));
    EXPECT_EQ(drawer_.calls.front(), "begin");
    EXPECT_EQ(drawer_.calls.back(), "end");
    EXPECT_EQ(drawer_.calls.size(), 7u);
    EXPECT_EQ(context.currentLayer, &layer_);
    EXPECT_EQ(surface_.prepareCalls, 1);

    // A new z moves the sprite behind the others of that z.
    a->SetPosition(0, 0, 100);
    drawer_.drawn.clear();
    layer_.Draw(&context);
    EXPECT_EQ(DrawnOrder(), (std::vector<LAYER_SPRITE*>{b, c, hundred, a, top}));
}

TEST_F(SpriteLayerTest, SpritesInvalidateTheirOldAreaAtOnceAndTheirNewAreaAtUpdate) {
    LAYER_SPRITE* sprite = NewSprite();
    layer_.AddSprite(sprite, 5, 6, 0, 0, 0, 0);
    // Layer at (20, 10), offset 0: the sprite is at (25, 16), 10 x 8.
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{RECT{25, 16, 35, 24}}));
    layer_.Update();
    surface_.invalidated.clear();

    // Two changes before a frame: the first area once, the last one at Update.
    sprite->SetPosition(50, 6, 0);
    sprite->SetPosition(70, 6, 0);
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{RECT{25, 16, 35, 24}}));
    layer_.Update();
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{RECT{25, 16, 35, 24}, RECT{90, 16, 100, 24}}));
    EXPECT_FALSE(sprite->IsChanged());
    layer_.Update();
    EXPECT_EQ(surface_.invalidated.size(), 2u) << "nothing changed since";

    // SetZoom adds the current area even when already marked.
    surface_.invalidated.clear();
    sprite->SetAlpha(10);
    sprite->SetZoom(512, 512);
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{RECT{90, 16, 100, 24}, RECT{90, 16, 100, 24}}));
    layer_.Update();

    // Hidden: a move adds nothing, a rotation adds the area.
    sprite->SetVisible(false);
    layer_.Update();
    surface_.invalidated.clear();
    sprite->SetPosition(0, 0, 0);
    EXPECT_TRUE(surface_.invalidated.empty());
    EXPECT_FALSE(sprite->IsChanged());
    sprite->SetAngle(10 << 16);
    EXPECT_EQ(surface_.invalidated.size(), 1u);
    layer_.Update();

    // The content offset moves the areas.
    layer_.SetOffset(4, 2);
    layer_.Update();
    surface_.invalidated.clear();
    sprite->SetVisible(true);
    layer_.Update();
    EXPECT_EQ(surface_.invalidated.back(), (RECT{16, 8, 26, 16}));
}

TEST_F(SpriteLayerTest, HiddenSpritesAndADirtyLayerAddNoSpriteAreas) {
    LAYER_SPRITE* hidden = NewSprite();
    layer_.AddSprite(hidden, 0, 0, 0, 0, LAYER_SPRITE::FLAG_HIDDEN, 0);
    EXPECT_TRUE(surface_.invalidated.empty());
    hidden->SetVisible(true);
    layer_.Update();
    EXPECT_EQ(surface_.invalidated, (std::vector<RECT>{RECT{20, 10, 30, 18}, RECT{20, 10, 30, 18}}));

    // The whole layer is dirty: no sprite area until Update clears it.
    layer_.Invalidate();
    surface_.invalidated.clear();
    LAYER_SPRITE* other = NewSprite();
    layer_.AddSprite(other, 40, 0, 0, 0, 0, 0);
    hidden->SetPosition(60, 0, 0);
    layer_.InvalidateContent();
    EXPECT_TRUE(surface_.invalidated.empty());
    EXPECT_TRUE(hidden->IsChanged());
    layer_.Update();
    EXPECT_EQ(layer_.GetDirty(), 0);
    EXPECT_FALSE(hidden->IsChanged());
    EXPECT_FALSE(other->IsChanged());
    EXPECT_TRUE(surface_.invalidated.empty());
    // Content invalidation covers every sprite, hidden ones too.
    other->SetVisible(false);
    layer_.Update();
    surface_.invalidated.clear();
    layer_.InvalidateContent();
    EXPECT_EQ(surface_.invalidated.size(), 2u);
}

TEST_F(SpriteLayerTest, TheLayersOpacityIsFoldedIntoEachSpriteForTheCall) {
    LAYER_SPRITE* opaque = NewSprite();
    LAYER_SPRITE* faint = NewSprite();
    LAYER_SPRITE* hidden = NewSprite();
    LAYER_SPRITE* clear = NewSprite();
    layer_.AddSprite(opaque, 0, 0, 0, 0, 0, 0);
    layer_.AddSprite(faint, 0, 0, 1, 0, LAYER_SPRITE::FLAG_TRANSLUCENT, 0);
    layer_.AddSprite(hidden, 0, 0, 2, 0, LAYER_SPRITE::FLAG_HIDDEN, 0);
    layer_.AddSprite(clear, 0, 0, 3, 0, LAYER_SPRITE::FLAG_TRANSLUCENT, 0);
    faint->SetAlpha(15);
    clear->SetAlpha(0);

    layer_.SetAlpha(16);
    RENDER_CONTEXT context = Context();
    layer_.Draw(&context);
    ASSERT_EQ(drawer_.drawn.size(), 2u);
    EXPECT_EQ(drawer_.drawn[0].sprite, opaque);
    EXPECT_EQ(drawer_.drawn[0].flags & LAYER_SPRITE::FLAG_TRANSLUCENT, LAYER_SPRITE::FLAG_TRANSLUCENT);
    EXPECT_EQ(drawer_.drawn[0].alpha, 16);
    EXPECT_EQ(drawer_.drawn[1].alpha, (15 * 16 + 16) >> 5);
    EXPECT_EQ(opaque->GetFlags() & LAYER_SPRITE::FLAG_TRANSLUCENT, 0u) << "opaque again";
    EXPECT_EQ(opaque->GetAlpha(), 32);
    EXPECT_EQ(faint->GetAlpha(), 15);

    // Opacity 1: the translucent sprite's (15 + 16) >> 5 is 0.
    drawer_.drawn.clear();
    layer_.SetAlpha(1);
    layer_.Draw(&context);
    ASSERT_EQ(drawer_.drawn.size(), 1u);
    EXPECT_EQ(drawer_.drawn[0].sprite, opaque);
    EXPECT_EQ(drawer_.drawn[0].alpha, 1);

    // Opacity 0: nothing at all.
    drawer_.calls.clear();
    layer_.SetAlpha(0);
    layer_.Draw(&context);
    EXPECT_TRUE(drawer_.calls.empty());
}

TEST_F(SpriteLayerTest, TheClipRecordFollowsTheScaleTheContextAndTheClipParent) {
    layer_.AddSprite(NewSprite(), 0, 0, 0, 0, 0, 0);
    layer_.SetOffset(3, 4);
    RENDER_CONTEXT context = Context();
    context.draw = RECT{0, 0, 1000, 1000};
    layer_.Draw(&context);
    EXPECT_EQ(drawer_.lastClip.originX, 3 - 20);
    EXPECT_EQ(drawer_.lastClip.originY, 4 - 10);
    EXPECT_EQ(drawer_.lastClip.left, 20);
    EXPECT_EQ(drawer_.lastClip.top, 10);
    EXPECT_EQ(drawer_.lastClip.right, 220);
    EXPECT_EQ(drawer_.lastClip.bottom, 110);
    ASSERT_TRUE(drawer_.drawn.back().withClip);

    layer_.SetScale(2048);
    layer_.Draw(&context);
    EXPECT_EQ(drawer_.lastClip.right, 20 + 2 * 200);
    EXPECT_EQ(drawer_.lastClip.bottom, 10 + 2 * 100);
    context.draw = RECT{30, 0, 300, 150};
    layer_.Draw(&context);
    EXPECT_EQ(drawer_.lastClip.left, 30);
    EXPECT_EQ(drawer_.lastClip.right, 300);
    EXPECT_EQ(drawer_.lastClip.bottom, 150);

    // Bit 7: cut to the clip-and-alpha parent; nothing when that is empty.
    KVLAYER parent;
    parent.SetPosition(100, 50);
    parent.SetSize(50, 30);
    layer_.SetClipParent(&parent);
    layer_.Draw(&context);
    EXPECT_EQ(drawer_.lastClip.left, 100);
    EXPECT_EQ(drawer_.lastClip.top, 50);
    EXPECT_EQ(drawer_.lastClip.right, 150);
    EXPECT_EQ(drawer_.lastClip.bottom, 80);
    parent.SetPosition(400, 50);
    drawer_.calls.clear();
    layer_.Draw(&context);
    EXPECT_TRUE(drawer_.calls.empty());
    layer_.SetClipParent(nullptr);
}

TEST_F(SpriteLayerTest, TheLayerOwnsItsSprites) {
    LAYER_SPRITE* kept = NewSprite();
    LAYER_SPRITE* deleted = NewSprite();
    layer_.AddSprite(kept, 0, 0, 0, 0, 0, 0);
    layer_.AddSprite(deleted, 0, 0, 0, 0, 0, 0);
    layer_.DetachSprite(kept);
    EXPECT_EQ(kept->GetLayer(), nullptr);
    EXPECT_EQ(layer_.GetSpriteCount(), 1);
    layer_.DeleteSprite(deleted);
    EXPECT_EQ(drawer_.forgotten, (std::vector<LAYER_SPRITE*>{deleted}));
    EXPECT_EQ(layer_.GetSpriteCount(), 0);

    // A sprite destroyed while listed leaves the list.
    layer_.AddSprite(kept, 0, 0, 0, 0, 0, 0);
    LAYER_SPRITE* other = NewSprite();
    layer_.AddSprite(other, 0, 0, 0, 0, 0, 0);
    delete kept;
    EXPECT_EQ(layer_.GetSpriteCount(), 1);
    EXPECT_EQ(layer_.GetSprite(0), other);

    // A sprite added to a second layer leaves the first.
    SPRITE_LAYER second;
    second.AddSprite(other, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(layer_.GetSpriteCount(), 0);
    EXPECT_EQ(other->GetLayer(), &second);

    // Deleting a layer deletes what it lists.
    drawer_.forgotten.clear();
    {
        SPRITE_LAYER doomed;
        doomed.AddSprite(NewSprite(), 0, 0, 0, 0, 0, 0);
        doomed.AddSprite(NewSprite(), 0, 0, 5, 0, 0, 0);
    }
    EXPECT_EQ(drawer_.forgotten.size(), 2u);
    // Null sprites are ignored.
    layer_.AddSprite(nullptr, 0, 0, 0, 0, 0, 0);
    layer_.DeleteSprite(nullptr);
    layer_.DetachSprite(nullptr);
    EXPECT_EQ(layer_.GetSpriteCount(), 0);
}

TEST_F(SpriteLayerTest, AddSpriteSelectsTheFrameAndSetsAndClearsFlags) {
    KVBITMAP strip;
    strip.CreateColor(4, 12, 0);
    LAYER_SPRITE* sprite = new LAYER_SPRITE();
    sprite->SetBitmap(&strip, false, false);
    sprite->SetFrameHeight(4);
    sprite->SetFlags(0x30);
    layer_.AddSprite(sprite, 1, 2, 3, 2, 0x1, 0x20);
    EXPECT_EQ(sprite->GetFrameIndex(), 2);
    EXPECT_EQ(sprite->GetFlags(), 0x11u);
    EXPECT_EQ(sprite->GetX(), 1);
    EXPECT_EQ(sprite->GetY(), 2);
    EXPECT_EQ(sprite->GetZ(), 3);
    layer_.DeleteSprite(sprite);
}

// The solid layer's sprite and cached background.
class SolidLayerSpriteTest : public graphics_test::ImageCacheTest {
protected:
    void SetUp() override {
        ImageCacheTest::SetUp();
        SetSpriteDrawer(&drawer_);
    }
    void TearDown() override {
        SetSpriteDrawer(nullptr);
        SetCurrentDisplaySurface(nullptr);
        ImageCacheTest::TearDown();
    }
    RECORDING_DRAWER drawer_;
};

TEST_F(SolidLayerSpriteTest, TheBackgroundGoesBackToTheCacheAndTheSpriteIsDeleted) {
    provider_.pictures[u"back.bmp"] = {8, 8, 0x0007, false};
    KVBITMAP* background = GetBitmapCacheType()->Get(WSTRING::ConstructLiteral(u"back.bmp"), 0);
    ASSERT_NE(background, nullptr);
    LAYER_SPRITE* sprite = new LAYER_SPRITE();
    {
        RECORDING_SURFACE surface(32, 32);
        surface.overlay = true;
        SOLID_LAYER layer;
        layer.SetBackground(background);
        layer.SetSprite(std::unique_ptr<LAYER_SPRITE>(sprite));
        RENDER_CONTEXT context;
        layer.Draw(&context);
        EXPECT_EQ(context.currentLayer, &layer);
        ASSERT_EQ(drawer_.drawn.size(), 1u);
        EXPECT_EQ(drawer_.drawn[0].sprite, sprite);
        EXPECT_FALSE(drawer_.drawn[0].withClip);
        EXPECT_TRUE(surface.overlayColours.empty());
        EXPECT_EQ(background->GetRefCount(), 1);
    }
    EXPECT_EQ(background->GetRefCount(), 0);
    EXPECT_EQ(drawer_.forgotten, (std::vector<LAYER_SPRITE*>{sprite}));
}

}  // namespace

}  // namespace sprite_layer_test
