/*
 * Builds and removes the world the image cache tests run in, and makes their bitmaps from a table
 * of names. SetUp goes from the thread server to the object cache, the provider, the bitmap cache
 * type and the sprite cache. TearDown deletes the object cache while the server still exists, and
 * destroys the bitmap cache type after it.
 */
#include "tests/graphics/core/image_cache_fixture.h"

#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/thread_server.h"

namespace graphics_test {

std::unique_ptr<KVBITMAP> NAMED_BITMAPS::Load(const WSTRING& name, uint32_t flags) {
    // Counted before the lookup, so a failed load counts too.
    ++loads;
    const auto found = pictures.find(std::u16string(name.GetText()));
    if (found == pictures.end()) return nullptr;
    const PICTURE& picture = found->second;
    const int16_t scale = (flags & KVBITMAP::FLAG_DOUBLED) ? 2 : 1;
    std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
    // The flags' low byte makes variants tellable by pixel: 0x1000 with flags 5 gives 0x1005.
    const uint16_t colour = static_cast<uint16_t>(picture.colour + (flags & 0xFF));
    if (picture.alpha) {
        bitmap->CreateFilled(static_cast<int16_t>(picture.width * scale), static_cast<int16_t>(picture.height * scale),
                             colour, 32);
        bitmap->SetFlags(KVBITMAP::FLAG_ALPHA);
    } else {
        bitmap->CreateColor(static_cast<int16_t>(picture.width * scale), static_cast<int16_t>(picture.height * scale),
                            colour);
    }
    return bitmap;
}

void ImageCacheTest::SetUp() {
    server_ = new THREAD_SERVER;
    server_->Init();
    cache_ = new CACHE_IMP;
    // Constructing the object is enough to make it the global cache.
    ASSERT_EQ(GetGlobalCache(), cache_);
    SetBitmapProvider(&provider_);
    bitmaps_ = GetBitmapCacheType();
    ASSERT_NE(bitmaps_, nullptr);
    ASSERT_GE(bitmaps_->GetProviderIndex(), 0);
    sprites_ = SPRITE_IMAGE_CACHE::CreateInstance();
}

void ImageCacheTest::TearDown() {
    SPRITE_IMAGE_CACHE::DestroyInstance();
    delete cache_;
    cache_ = nullptr;
    DestroyBitmapCacheType();
    SetBitmapProvider(nullptr);
    delete server_;
    server_ = nullptr;
}

}  // namespace graphics_test
