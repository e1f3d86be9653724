// IBITMAP_PROVIDER: where the bitmap cache gets a bitmap it does not hold:
// the name is resolved, read and decoded with the load flags (hue in bits
// 0-7, filter bits, doubled 0x2000000). The upper graphics library's
// provider service installs itself here; tests install doubles.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"
#include "graphics/core/slots.h"

class KVBITMAP;

class IBITMAP_PROVIDER {
public:
    // A new bitmap, or null when the name does not load.
    virtual std::unique_ptr<KVBITMAP> Load(const WSTRING& name, uint32_t flags) = 0;

protected:
    ~IBITMAP_PROVIDER() = default;
};
