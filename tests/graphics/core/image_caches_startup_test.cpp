// The image caches as the program starts them: the start-up hook makes the
// sprite-image cache and installs the object cache's purge hooks, the cache
// takes its description root at ConfigReady, a theme change reaches both
// caches through IBITMAP_CACHES, and the end of the run removes it all.
#include <gtest/gtest.h>

#include "filesys/filesys.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/core/sprite_image_cache.h"
#include "kvcore/implementation/cache_purge_hooks.h"
#include "kvcore/interface/ibitmap_caches.h"
#include "tests/kvcore/director_test_support.h"

namespace {

class ImageCachesStartupTest : public director_test::DirectorTest {
protected:
    void SetUp() override { SetUpDirector(true); }
    void TearDown() override {
        DirectorTest::TearDown();
        EXPECT_EQ(SPRITE_IMAGE_CACHE::GetInstance(), nullptr) << "gone before the services";
        EXPECT_EQ(CACHE_PURGE_HOOKS::HookFor(0x8000), nullptr);
        DestroyBitmapCacheType();
    }
};

TEST_F(ImageCachesStartupTest, TheWalkMakesTheSpriteCacheAndGivesItItsRoot) {
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_STARTUP));
    SPRITE_IMAGE_CACHE* sprites = SPRITE_IMAGE_CACHE::GetInstance();
    ASSERT_NE(sprites, nullptr);
    ASSERT_NE(GetStandardRootSlots().app, nullptr);
    EXPECT_EQ(sprites->GetRoot(), GetStandardRootSlots().app);
    EXPECT_NE(CACHE_PURGE_HOOKS::HookFor(0x8000), nullptr);
    EXPECT_NE(CACHE_PURGE_HOOKS::HookFor(100), nullptr);

    // The theme change's way in: the caches' service.
    IBITMAP_CACHES* caches = static_cast<IBITMAP_CACHES*>(repository_->GetService(IBITMAP_CACHES::NAME()));
    ASSERT_NE(caches, nullptr);
    sprites->Register(SPRITE_IMAGE_PTR(new SPRITE_IMAGE()));
    sprites->GetEntry(0)->useCount = 0;
    EXPECT_TRUE(caches->PurgeUnusedSpriteImages());
    EXPECT_FALSE(caches->PurgeUnusedSpriteImages());
    EXPECT_EQ(sprites->GetCount(), 0);
    caches->ReloadAllBitmaps();
    caches->FreeUnusedBitmaps(0x7FFFFFFF);
    EXPECT_NE(PeekBitmapCacheType(), nullptr);
    repository_->ReleaseService(IBITMAP_CACHES::NAME(), caches);
}

}  // namespace
