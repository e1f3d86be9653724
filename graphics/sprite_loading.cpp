/*
 * Opens an image by name for a LAYER_SPRITE. OpenSpriteImage parses the name and hands
 * LoadNamedImage to ThemeSearch as the loader. Names ending in ".spr" are looked up in
 * SPRITE_IMAGE_CACHE, others are loaded as bitmaps by the sprite itself. At the end the frame
 * height is fitted to the bitmap.
 */
#include "graphics/sprite_loading.h"

#include <string>

#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "graphics/core/sprite_image_cache.h"
#include "graphics/gui.h"
#include "graphics/image_codec.h"
#include "graphics/image_names.h"
#include "kvcore/implementation/ui_error_log.h"

namespace {

// Only the text after the last dot counts, and case matters: "a.b.spr" matches, "a.SPR" and a bare
// "spr" do not.
bool IsDescriptionName(const WSTRING& name) {
    const std::u16string text(name.GetText() ? name.GetText() : u"", static_cast<size_t>(name.GetLength()));
    const size_t dot = text.rfind(u'.');
    return dot != std::u16string::npos && text.compare(dot + 1, std::u16string::npos, u"spr") == 0;
}

}  // namespace

bool LoadImageIntoSprite(LAYER_SPRITE* sprite, const WSTRING& name, bool doubled, bool option,
                         int32_t frameCount) {
    if (sprite->ShowBitmapImage(name, doubled, option, frameCount, false)) return true;
    LOG(main, 2, "Can't load bitmap '%s'", WideToUtf8(name.GetText() ? name.GetText() : u"").GetText());
    return false;
}

bool LoadNamedImage(IMAGE_NAME& name, LAYER_SPRITE* sprite) {
    const bool doubled = IsUiDoubleSize();
    if (!IsDescriptionName(name.name)) {
        if (!LoadImageIntoSprite(sprite, name.name, doubled, false, name.frameCount)) return false;
        SPRITE_IMAGE* image = sprite->GetImage();
        KVBITMAP* bitmap = image->bitmap;
        if (bitmap->GetAlphaPlane() != nullptr) sprite->SetFlags(LAYER_SPRITE::FLAG_ALPHA_PLANE);
        // A bitmap 100 high with 4 frames gets frames of 25. With a count of 1 or less the height
        // stays as the load left it.
        if (name.frameCount > 1) image->frameHeight = static_cast<uint16_t>(bitmap->GetHeight() / name.frameCount);
        bitmap->SetPitch(bitmap->GetWidth());
        return true;
    }
    // Happens before the lookup, so also when no description is found and the answer is false.
    sprite->ReleaseImage();
    const uint32_t flags =
        (static_cast<uint32_t>(sprite->GetHue()) & image_load::HUE_MASK) | (doubled ? image_load::DOUBLED : 0);
    SPRITE_IMAGE_CACHE* cache = SPRITE_IMAGE_CACHE::GetInstance();
    SPRITE_IMAGE* image = cache ? cache->GetDescribed(name.name, flags, false) : nullptr;
    // Without a description the sprite code's own load by path decides
    // what a missing image means; the same lookup has nothing to give here.
    if (image == nullptr) return false;
    sprite->TakeSharedImage(image, true);
    return true;
}

// Stretches the frames so that whole ones share out the bitmap: 100 high with frames of 30 holds
// 3, so each becomes 33. Zero means one frame of full height; a frame taller than the bitmap gives
// 0, which also keeps the inner quotient from being zero.
uint16_t FitFrameHeight(int32_t bitmapHeight, int32_t frameHeight) {
    if (frameHeight == 0) return static_cast<uint16_t>(bitmapHeight);
    if (bitmapHeight == 0 || bitmapHeight < frameHeight) return 0;
    return static_cast<uint16_t>(bitmapHeight / (bitmapHeight / frameHeight));
}

bool OpenSpriteImage(LAYER_SPRITE* sprite, const WSTRING& name) {
    IMAGE_NAME parsed = ParseImageName(name, true);
    if (!ThemeSearch(sprite, parsed, &LoadNamedImage)) {
        const char16_t* text = name.GetText() ? name.GetText() : u"";
        LOG(main, 1, "Failed to open bitmap file: %s", WideToUtf8(text).GetText());
        // If this call returns, the checks below still decide the answer from the image the sprite
        // holds.
        ExitOnFileOpenError(text);
    }
    SPRITE_IMAGE* image = sprite->GetImage();
    if (image == nullptr || image->bitmap == nullptr) return false;
    image->frameHeight = FitFrameHeight(image->bitmap->GetHeight(), image->frameHeight);
    return true;
}
