/*
 * Fills, copies and tears down the records that hold a sprite's bitmap and defaults. The deleter
 * of SPRITE_IMAGE_PTR runs Release first and then deletes the record, because the record's own
 * destructor does not touch the bitmap.
 */
#include "graphics/core/sprite_image.h"

#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvbitmap_cache.h"

void SPRITE_IMAGE::SetDefaultsFor(KVBITMAP* image) {
    bitmap = image;
    defaultAngle = 0;
    defaultZoom = 1024;
    alphaAndPhase = 32;
    axisX = 0;
    axisY = 0;
    defaultFlags = 0;
    frameHeight = 0;
    if (image == nullptr) return;
    frameHeight = static_cast<uint16_t>(image->GetHeight());
    const uint32_t flags = image->GetFlags();
    if (flags & KVBITMAP::FLAG_COLOR_KEY) defaultFlags |= 0x10;
    // The flag alone is not enough for an uncompressed bitmap, which also needs an alpha plane. A
    // compressed one keeps its alpha values in its rows.
    const bool alphaValues = (flags & KVBITMAP::FLAG_ALPHA) && (image->GetAlphaPlane() || image->IsCompressed());
    if (alphaValues) defaultFlags |= 0x2;
}

void SPRITE_IMAGE::Release(SPRITE_IMAGE* record) {
    if (record == nullptr) return;
    if (record->bitmap) {
        KVBITMAP_CACHE_TYPE* cacheType = GetBitmapCacheType();
        if (cacheType) {
            cacheType->Release(record->bitmap);
        } else {
            // With no bitmap cache to ask, the bitmap is destroyed here, and clearing the pointer
            // keeps a second Release from deleting it again.
            delete record->bitmap;
            record->bitmap = nullptr;
        }
    }
    record->animations.clear();
}

std::unique_ptr<SPRITE_IMAGE> SPRITE_IMAGE::Clone(const SPRITE_IMAGE& record) {
    // The copy has the plain deleter, so destroying it does not release a bitmap the caller has
    // set on it.
    std::unique_ptr<SPRITE_IMAGE> copy(new SPRITE_IMAGE());
    copy->defaultFlags = record.defaultFlags;
    copy->alphaAndPhase = record.alphaAndPhase;
    copy->defaultAngle = record.defaultAngle;
    copy->defaultZoom = record.defaultZoom;
    copy->frameHeight = record.frameHeight;
    for (const SPRITE_ANIMATION& sequence : record.animations) {
        SPRITE_ANIMATION own;
        own.name = CSTRING::ConstructCopy(sequence.name.GetText());
        own.speed = sequence.speed;
        for (int i = 0; i < 3; ++i) own.texts[i] = CSTRING::ConstructCopy(sequence.texts[i].GetText());
        copy->animations.push_back(own);
    }
    return copy;
}

void SPRITE_IMAGE_RELEASE::operator()(SPRITE_IMAGE* record) const {
    SPRITE_IMAGE::Release(record);
    delete record;
}
