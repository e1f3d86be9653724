// A fixture for the image caches: a thread server (the test's thread is the
// main thread), an object cache, a bitmap provider double that makes
// bitmaps by name, and the sprite-image cache of the run. Everything is
// torn down again, the process-wide bitmap cache included.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "graphics/core/bitmap_provider.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/core/sprite_image_cache.h"

class CACHE_IMP;
class THREAD_SERVER;

namespace graphics_test {

// Makes a width x height bitmap of one colour for each known name; the low
// 8 bits of the load flags are added to the colour, the doubled flag doubles
// the size. An unknown name does not load.
class NAMED_BITMAPS : public IBITMAP_PROVIDER {
public:
    struct PICTURE {
        int16_t width;
        int16_t height;
        uint16_t colour;
        bool alpha;
    };

    std::unique_ptr<KVBITMAP> Load(const WSTRING& name, uint32_t flags) override;

    std::map<std::u16string, PICTURE> pictures;
    int loads = 0;
};

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The colour of the bitmap's first pixel.
    static uint16_t FirstPixel(const KVBITMAP* bitmap) { return bitmap->GetColorPlane()[0]; }

    THREAD_SERVER* server_ = nullptr;
    CACHE_IMP* cache_ = nullptr;
    NAMED_BITMAPS provider_;
    KVBITMAP_CACHE_TYPE* bitmaps_ = nullptr;
    SPRITE_IMAGE_CACHE* sprites_ = nullptr;
};

}  // namespace graphics_test
