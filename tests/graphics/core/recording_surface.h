// A memory surface that records what reaches its dirty region and answers
// the overlay and off-screen questions as the test says. Made current on
// construction.
#pragma once

#include <ostream>
#include <vector>

#include "tests/graphics/core/memory_surface.h"

namespace graphics_test {

class RECORDING_SURFACE : public MEMORY_SURFACE {
public:
    RECORDING_SURFACE(int32_t width, int32_t height) : MEMORY_SURFACE(width, height) {
        // Setting up the surface may itself invalidate, and in the constructor body such calls
        // already reach the override below. The grid and the record are therefore emptied last, so
        // a test sees only its own rectangles.
        Configure(0, width, height, width, height, false, nullptr, 0);
        ResetDirtyGrid(width, height);
        GetDirtyGrid()->Clear();
        invalidated.clear();
    }
    // Another surface may have become current since, and that one must stay.
    ~RECORDING_SURFACE() override {
        if (GetTheSurface() == this) SetCurrentDisplaySurface(nullptr);
    }

    bool overlay = false;
    // What BeginRender returns, so a test can play a surface that refuses to render.
    bool beginRenderAnswer = true;
    std::vector<platform::RECT> invalidated;
    std::vector<uint32_t> overlayColours;
    int32_t beginRenderCalls = 0;
    int32_t prepareCalls = 0;

    // Reads through the pointer, so callers must pass a rectangle, never null.
    void InvalidateRect(const platform::RECT* rect) override {
        invalidated.push_back(*rect);
        MEMORY_SURFACE::InvalidateRect(rect);
    }
    bool IsOverlay() override { return overlay; }
    void Spare60(uint32_t colour) override { overlayColours.push_back(colour); }
    void PrepareBlitTarget(RENDER_CONTEXT*) override { ++prepareCalls; }
    bool BeginRender(RENDER_CONTEXT*, const platform::RECT*, LAYER_LIST*) override {
        ++beginRenderCalls;
        return beginRenderAnswer;
    }
};

}  // namespace graphics_test

namespace platform {
// Declared in the namespace of RECT so that argument-dependent lookup finds both operators from
// inside std::vector comparisons and GoogleTest messages.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace platform
