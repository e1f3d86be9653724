// SURFACE_GXOVERGDI: an inner SURFACE_GX receives the picture and an inner
// SURFACE_GDI paints the window, both made through the repository by their
// implementation names. Each Present marks every other pixel of the GDI
// picture with 0x1234, presents the GX surface, then blits the whole GDI
// picture. On the device the two fed different display planes; on one
// display the GDI blit covers the GX picture. It is never a default.
#pragma once

#include "graphics/core/surface_base.h"

class SURFACE_GXOVERGDI : public SURFACE_BASE {
public:
    static constexpr uint16_t MARK = 0x1234;

    SURFACE_GXOVERGDI();
    // Gives both inner surfaces back to the repository.
    ~SURFACE_GXOVERGDI() override;

    // The GDI surface at the stretch size (rotation 0, no double mode,
    // extra 1), then the GX surface with these arguments and the GDI
    // buffer as extra word; the GX surface ends up the current one.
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
    uint16_t* GetBuffer() override;
    bool IsUsable() override;
    int32_t AdjustRotation(int32_t angle) override;
    int32_t GetRotation() override;
    bool SupportsDynamicRotation() override;
    bool IsOverlay() override;

    ISURFACE* GetInnerGx() const { return gx_; }
    ISURFACE* GetInnerGdi() const { return gdi_; }

private:
    ISURFACE* gx_ = nullptr;
    ISURFACE* gdi_ = nullptr;
    uint16_t* gdiBuffer_ = nullptr;
};
