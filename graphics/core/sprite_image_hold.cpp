/*
 * Lets go of a sprite's image record in the way it was held, and reads any kind of hold as a plain
 * pointer.
 */
#include "graphics/core/sprite_image_hold.h"

#include "graphics/core/sprite_image_cache.h"

void SPRITE_IMAGE_HOLD::COUNTED_RELEASE::operator()(SPRITE_IMAGE* record) const {
    // With no cache left there is nothing to do: its destructor has already destroyed the
    // registered records.
    if (SPRITE_IMAGE_CACHE* cache = SPRITE_IMAGE_CACHE::GetInstance()) cache->Release(record);
}

void SPRITE_IMAGE_HOLD::BORROWED_BITMAP_RELEASE::operator()(SPRITE_IMAGE* record) const {
    // Cleared first, so that deleting the record leaves the bitmap to its owner.
    record->bitmap = nullptr;
    delete record;
}

SPRITE_IMAGE* SPRITE_IMAGE_HOLD::Get() const {
    return std::visit(
        [](const auto& held) -> SPRITE_IMAGE* {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
                return nullptr;
            } else {
                return held.get();
            }
        },
        hold_);
}
