// BITMAP_CACHES: the service (IBITMAP_CACHES) through which a theme change
// reaches the two image caches: the sprite-image cache of the run and the
// process-wide bitmap cache.
#include <new>

#include "basic/implementation_registry.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/core/sprite_image_cache.h"
#include "kvcore/interface/ibitmap_caches.h"


namespace {

class BITMAP_CACHES : public IBITMAP_CACHES {
public:
    bool PurgeUnusedSpriteImages() override {
        SPRITE_IMAGE_CACHE* sprites = SPRITE_IMAGE_CACHE::GetInstance();
        return sprites && sprites->PurgeAllUnused();
    }
    void ReloadAllBitmaps() override {
        if (KVBITMAP_CACHE_TYPE* bitmaps = GetBitmapCacheType()) bitmaps->ReloadAll();
    }
    void FreeUnusedBitmaps(int32_t limit) override {
        if (KVBITMAP_CACHE_TYPE* bitmaps = GetBitmapCacheType()) bitmaps->FreeUnused(static_cast<uint32_t>(limit));
    }
};

class BITMAP_CACHES_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) BITMAP_CACHES(); }
};

BITMAP_CACHES_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IBITMAP_CACHES::NAME(), "BITMAP_CACHES");

}  // namespace
