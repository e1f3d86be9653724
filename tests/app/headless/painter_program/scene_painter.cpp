// Built into the program variant whose screenshot the end-to-end tests
// check: at Running it installs a scene renderer that fills the rectangle
// (PAINT_LEFT, PAINT_TOP) to (PAINT_RIGHT, PAINT_BOTTOM), right and bottom
// excluded, with pure red (0xF800) in the current surface's picture.

#include <cstdint>

#include "basic/implementation_registry.h"
#include "graphics/core/isurface.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/display_surface.h"

namespace {

constexpr int32_t PAINT_LEFT = 100, PAINT_TOP = 50, PAINT_RIGHT = 200, PAINT_BOTTOM = 150;

class RECTANGLE_PAINTER : public ISCENE_RENDERER {
public:
    void Lock() override {}
    void Unlock() override {}
    void Render(const RENDER_REQUEST&) override {
        ISURFACE* surface = GetTheSurface();
        if (surface == nullptr) return;
        uint16_t* buffer = surface->GetBuffer();
        if (buffer == nullptr) return;
        const int32_t rowPixels = surface->GetPitch()->yPitch / 2;
        for (int32_t y = PAINT_TOP; y < PAINT_BOTTOM && y < surface->GetHeight(); ++y) {
            for (int32_t x = PAINT_LEFT; x < PAINT_RIGHT && x < surface->GetWidth(); ++x) {
                buffer[y * rowPixels + x] = 0xF800;
            }
        }
        const platform::RECT area{PAINT_LEFT, PAINT_TOP, PAINT_RIGHT, PAINT_BOTTOM};
        surface->InvalidateRect(&area);
    }
};

RECTANGLE_PAINTER g_painter;

void InstallPainter(void*) { SetSceneRenderer(&g_painter); }
HOOK_REGISTRATION g_installPainter(PHASE_RUNNING, &InstallPainter, nullptr, 900);

}  // namespace
