// DirectDraw, built in as "ddraw.dll": LoadLibrary("ddraw.dll") serves it
// (unless the screen set-up leaves it out) and GetProcAddress finds
// "DirectDrawCreate". Its one surface is the primary surface: the screen
// memory (screen_memory.h), described as the display driver reports it
// with the pixel format the set-up gives. Results are 0 on success.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace platform {

constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr int32_t DDERR_GENERIC = -2147467259;  // 0x80004005

struct DDPIXELFORMAT {
    uint32_t dwFlags;
    uint32_t dwRGBBitCount;
    uint32_t dwRBitMask;
    uint32_t dwGBitMask;
    uint32_t dwBBitMask;
};

// The surface description: only the fields the display surfaces use, with
// the frame pointer pointer-sized.
struct DDSURFACEDESC {
    uint32_t dwFlags;
    uint32_t dwHeight;
    uint32_t dwWidth;
    int32_t lPitch;
    void* lpSurface;
    uint32_t ddsCaps;
    DDPIXELFORMAT ddpfPixelFormat;
};

struct DDCAPS {
    uint32_t dwCaps;
};

class IDIRECTDRAWSURFACE {
public:
    virtual int32_t Lock(const RECT* rect, DDSURFACEDESC* description, uint32_t flags, void* event) = 0;
    virtual int32_t Unlock(const RECT* rect) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDIRECTDRAWSURFACE() = default;
};

class IDIRECTDRAW {
public:
    virtual int32_t SetCooperativeLevel(HWND window, uint32_t flags) = 0;
    virtual int32_t GetCaps(DDCAPS* driver, DDCAPS* emulation) = 0;
    virtual int32_t CreateSurface(const DDSURFACEDESC* description, IDIRECTDRAWSURFACE** surface, void* outer) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDIRECTDRAW() = default;
};

extern const char* const DIRECT_DRAW_CREATE;  // "DirectDrawCreate"
typedef int32_t (*DIRECT_DRAW_CREATE_FUNCTION)(void* guid, IDIRECTDRAW** object, void* outer);

// For tests: the DirectDraw objects and primary surfaces alive, whether a
// primary surface is locked, and the last cooperative level asked for.
struct DIRECTDRAW_STATE {
    int32_t objects = 0;
    int32_t surfaces = 0;
    bool locked = false;
    uint32_t cooperativeFlags = 0;
    HWND cooperativeWindow = nullptr;
};
DIRECTDRAW_STATE GetDirectDrawState();

}  // namespace platform
