// IBITMAP_CACHES: what a theme change asks of the graphics caches: drop the
// sprite images no longer in use, reload every cached bitmap in place from
// the new theme's files, and free unused bitmaps down to a limit.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IBITMAP_CACHES : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // True when any sprite image was dropped.
    virtual bool PurgeUnusedSpriteImages() = 0;
    virtual void ReloadAllBitmaps() = 0;
    virtual void FreeUnusedBitmaps(int32_t limit) = 0;
};
