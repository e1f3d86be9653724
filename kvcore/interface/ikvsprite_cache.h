// IKVSPRITE_CACHE: sprites showing a named image fitted into a box. Each
// (name, box, options) is loaded once, shrunk to the box with its aspect
// ratio kept (never enlarged) and held by the object cache; every request
// answers a new sprite that shares the held image.
//
//     bool missing = false;
//     std::unique_ptr<LAYER_SPRITE> icon =
//         sprites->GetSizedSprite(name, 0, 0, 0, SPRITE_BOX{48, 48}, &missing);
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class LAYER_SPRITE;

// A requested box, in pixels; each side is kept to 16 bits.
struct SPRITE_BOX {
    int32_t width;
    int32_t height;
};

class IKVSPRITE_CACHE : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Request flags that select how the image loads.
    static constexpr uint32_t REQUEST_MARKED = 0x200000;
    static constexpr uint32_t REQUEST_DOUBLED = 0x2000000;

    // Stored only.
    virtual void SetFlags(uint32_t flags) = 0;
    // GetSizedSprite with the unlimited size: the image at its own size.
    virtual std::unique_ptr<LAYER_SPRITE> GetSprite(const WSTRING& name, int32_t keyValue, uint32_t requestFlags,
                                                    int32_t hue) = 0;
    // A new sprite sharing the cached image of the name fitted into size;
    // null when the name does not load. `missing` (may be null) becomes
    // true only for an empty name. A nonzero hue byte selects objects of
    // their own but is not applied.
    virtual std::unique_ptr<LAYER_SPRITE> GetSizedSprite(const WSTRING& name, int32_t keyValue, uint32_t requestFlags,
                                                         int32_t hue, const SPRITE_BOX& size, bool* missing) = 0;
    // Whether the object cache holds that image; never loads.
    virtual bool IsCached(const WSTRING& name, int32_t keyValue, uint32_t requestFlags, int32_t hue,
                          const SPRITE_BOX& size) = 0;
    // Removes the unused images whose names lie under the path (compared
    // lower-cased and normalised); images in use stay.
    virtual void PurgePath(const WSTRING& prefix) = 0;
    // {0x7FFF, 0x7FFF}.
    virtual SPRITE_BOX GetUnlimitedSize() const = 0;
    // Frees all of its unused images.
    virtual void FreeUnused() = 0;
};
