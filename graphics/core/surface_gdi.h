// SURFACE_GDI: shows the picture through GDI. The scene is drawn into a
// device-independent bitmap; Present blits the changed rectangles from a
// memory device context into the device context given to BeginFrame. A
// second (work) bitmap of the logical size exists when the picture is
// rotated or stretched. It works on every device and is the GUI service's
// last resort. Setting: "rawdisplay" "force_15_bpp". Main thread only.
#pragma once

#include "graphics/core/present_pipeline.h"
#include "graphics/core/surface_base.h"
#include "platform/gdi.h"

class SURFACE_GDI : public SURFACE_BASE {
public:
    SURFACE_GDI();
    ~SURFACE_GDI() override;

    void Configure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth, int32_t stretchHeight,
                   bool doubleMode, platform::HWND window, uintptr_t extra) override;
    void Reconfigure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                     int32_t stretchHeight) override;
    void SetStretchSize(int32_t width, int32_t height) override;
    const SURFACE_SIZE* GetStretchSize() override;
    bool BeginFrame(platform::HDC dc, uint32_t word) override;
    void Present(DIRTY_GRID* grid) override;
    int32_t GetBitsPerPixel() override;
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
    // Three rows of the main thread's processor share (green, then red)
    // and three blue rows, in the target device context.
    void DrawLoadBar() override;

    // For the tests.
    bool HasWorkBitmap() const { return workBitmap_ != nullptr; }
    uint16_t* GetRealBuffer() const { return realBuffer_; }

private:
    class SCREEN;

    void ConfigureGdi(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth, int32_t stretchHeight,
                      bool doubleMode, bool first);
    void DeleteObjects();

    PRESENT_PIPELINE pipeline_{SURFACE_KIND::GDI};
    platform::HBITMAP screenBitmap_ = nullptr;
    uint16_t* realBuffer_ = nullptr;  // the screen bitmap's pixels
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    int32_t screenRowPitch_ = 0;
    platform::HBITMAP workBitmap_ = nullptr;  // null: the screen bitmap is the work bitmap
    uint16_t* workBuffer_ = nullptr;
    uint16_t* origin_ = nullptr;  // the drawing origin (pBuffer)
    platform::HDC memoryDc_ = nullptr;
    platform::HGDIOBJ previousObject_ = nullptr;
    platform::HDC targetDc_ = nullptr;
    int32_t bitsPerPixel_ = 16;
    SURFACE_SIZE size_{0, 0};
    SURFACE_PITCH pitch_{2, 0};
    SURFACE_SIZE stretch_{0, 0};
    int32_t rotation_ = 0;
    bool doubleMode_ = false;
    bool stretched_ = false;
};
