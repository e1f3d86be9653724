/*
 * Runs a GX and a GDI surface together behind one surface interface. Callers draw into the GX
 * surface's buffer and read its size and pitch, while the GDI surface is filled with a pattern of
 * MARK pixels. Configure must come before Present, because it fetches the GDI buffer that Present
 * marks. Either inner surface may be missing, so calls to them are guarded.
 */
#include "graphics/core/surface_gx_over_gdi.h"

#include "kvcore/implementation/repository.h"

namespace {

ISURFACE* CreateInner(const char* implementation) {
    REPOSITORY* repository = GetRepository();
    if (repository == nullptr) return nullptr;
    return static_cast<ISURFACE*>(repository->GetServiceByImplementation(ISURFACE::NAME(), implementation, false));
}

void ReleaseInner(ISURFACE* surface) {
    REPOSITORY* repository = GetRepository();
    if (surface != nullptr && repository != nullptr) repository->ReleaseService(ISURFACE::NAME(), surface);
}

const SURFACE_SIZE NO_SIZE{0, 0};
const SURFACE_PITCH NO_PITCH{2, 0};

}  // namespace

SURFACE_GXOVERGDI::SURFACE_GXOVERGDI() {
    gdi_ = CreateInner("SURFACE_GDI");
    gx_ = CreateInner("SURFACE_GX");
}

SURFACE_GXOVERGDI::~SURFACE_GXOVERGDI() {
    // Released before the GDI surface, whose buffer address it was given in Configure.
    ReleaseInner(gx_);
    ReleaseInner(gdi_);
}

void SURFACE_GXOVERGDI::Configure(int32_t rotation, int32_t width, int32_t height, int32_t stretchWidth,
                                  int32_t stretchHeight, bool doubleMode, platform::HWND window, uintptr_t) {
    if (gdi_ != nullptr) {
        // Logical and stretch size are the same and the rotation is 0, so the GDI surface needs no
        // separate work bitmap. It is configured first because its buffer address is passed on to
        // the GX surface below.
        gdi_->Configure(0, stretchWidth, stretchHeight, stretchWidth, stretchHeight, false, window, 1);
        gdiBuffer_ = gdi_->GetBuffer();
    }
    if (gx_ != nullptr) {
        gx_->Configure(rotation, width, height, stretchWidth, stretchHeight, doubleMode, window,
                       reinterpret_cast<uintptr_t>(gdiBuffer_));
    }
}

// Size and rotation stay as Configure set them; this and SetStretchSize change nothing.
void SURFACE_GXOVERGDI::Reconfigure(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void SURFACE_GXOVERGDI::SetStretchSize(int32_t, int32_t) {}

const SURFACE_SIZE* SURFACE_GXOVERGDI::GetStretchSize() { return gx_ ? gx_->GetSize() : &NO_SIZE; }

bool SURFACE_GXOVERGDI::BeginFrame(platform::HDC dc, uint32_t word) {
    if (gx_) gx_->BeginFrame(dc, word);
    if (gdi_) gdi_->BeginFrame(dc, 0);
    return true;
}

void SURFACE_GXOVERGDI::Present(DIRTY_GRID* grid) {
    if (gdiBuffer_ != nullptr && gdi_ != nullptr) {
        const int64_t pixels = static_cast<int64_t>(gdi_->GetWidth()) * gdi_->GetHeight();
        // Rounded up so that an odd count still marks its last pixel: 5 pixels give 3 pairs, which
        // mark indexes 0, 2 and 4.
        const int64_t pairs = (pixels + 1) / 2;
        for (int64_t i = 0; i < pairs; ++i) gdiBuffer_[2 * i] = MARK;
    }
    if (gx_) gx_->Present(grid);
    // The grid went to the GX surface, whose logical size can differ from the GDI surface's, so
    // none is passed here.
    if (gdi_) gdi_->Present(nullptr);
}

int32_t SURFACE_GXOVERGDI::GetBitsPerPixel() { return gx_ ? gx_->GetBitsPerPixel() : 16; }
const SURFACE_SIZE* SURFACE_GXOVERGDI::GetSize() { return gx_ ? gx_->GetSize() : &NO_SIZE; }
int32_t SURFACE_GXOVERGDI::GetWidth() { return gx_ ? gx_->GetWidth() : 0; }
int32_t SURFACE_GXOVERGDI::GetHeight() { return gx_ ? gx_->GetHeight() : 0; }
const SURFACE_PITCH* SURFACE_GXOVERGDI::GetPitch() { return gx_ ? gx_->GetPitch() : &NO_PITCH; }
uint16_t* SURFACE_GXOVERGDI::GetBuffer() { return gx_ ? gx_->GetBuffer() : nullptr; }
bool SURFACE_GXOVERGDI::IsUsable() { return true; }
int32_t SURFACE_GXOVERGDI::AdjustRotation(int32_t angle) { return angle; }
int32_t SURFACE_GXOVERGDI::GetRotation() { return gx_ ? gx_->GetRotation() : 0; }
bool SURFACE_GXOVERGDI::SupportsDynamicRotation() { return false; }
bool SURFACE_GXOVERGDI::IsOverlay() { return true; }
