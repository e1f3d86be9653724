// SURFACE_DIRECTDRAW: shows the picture through DirectDraw ("ddraw.dll",
// loaded at run time). It opens the display's primary surface at
// construction; BeginFrame locks it and Present copies the changed
// rectangles of its own drawing buffer into it, then unlocks it. Settings:
// the "directdraw" keys (display_settings.h). Main thread only.
#pragma once

#include "graphics/core/plane_memory.h"
#include "graphics/core/present_pipeline.h"
#include "graphics/core/surface_base.h"
#include "platform/ddraw.h"
#include "platform/dynamic_library.h"

class SURFACE_DIRECTDRAW : public SURFACE_BASE {
public:
    // Opens DirectDraw; a failure is logged on "gui" and leaves the surface
    // unusable.
    SURFACE_DIRECTDRAW();
    ~SURFACE_DIRECTDRAW() override;

    void Configure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth, int32_t stretchHeight,
                   bool doubleMode, platform::HWND window, uintptr_t extra) override;
    void Reconfigure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                     int32_t stretchHeight) override;
    void SetStretchSize(int32_t width, int32_t height) override;
    const SURFACE_SIZE* GetStretchSize() override;
    // False without a primary surface; else locks it.
    bool BeginFrame(platform::HDC dc, uint32_t word) override;
    void Present(DIRTY_GRID* grid) override;
    int32_t GetBitsPerPixel() override;
    // The logical size; GetWidth and GetHeight answer the screen's.
    const SURFACE_SIZE* GetSize() override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    const SURFACE_PITCH* GetPitch() override;
    void InvalidateAll() override;
    uint16_t* GetBuffer() override;
    bool IsUsable() override;
    int32_t AdjustRotation(int32_t angle) override;
    int32_t GetRotation() override;
    bool SupportsDynamicRotation() override;
    void GetDebugInfo(CSTRING& text) override;
    virtual void Spare63();
    virtual int32_t Spare64();

    // 1 5-6-5, 2 5-5-5, 3 8-8-8; 0 before a successful opening.
    int32_t GetFormatCode() const { return formatCode_; }

private:
    class SCREEN;

    bool OpenDirectDraw();
    void ReleaseObjects();
    void ConfigureDirectDraw(int32_t rotation, int32_t width, int32_t height, bool doubleMode,
                             platform::HWND window);

    PRESENT_PIPELINE pipeline_{SURFACE_KIND::DIRECTDRAW};
    platform::MODULE_HANDLE library_ = nullptr;
    platform::IDIRECTDRAW* directDraw_ = nullptr;
    platform::IDIRECTDRAWSURFACE* primary_ = nullptr;
    bool opened_ = false;
    bool locked_ = false;
    bool singleBuffer_ = false;

    uint8_t* frame_ = nullptr;
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    int32_t xPitch_ = 0;
    int32_t yPitch_ = 0;
    int32_t bitsPerPixel_ = 0;
    int32_t formatCode_ = 0;

    PLANE_PTR<uint16_t> buffer_;
    SURFACE_SIZE size_{0, 0};
    SURFACE_PITCH pitch_{2, 0};
    int32_t rotation_ = 0;
    bool doubleMode_ = false;
    platform::HWND window_ = nullptr;
    platform::HDC dc_ = nullptr;
    SURFACE_SIZE stretch_{0, 0};
};
