// Drawing in the UI's tests: a shown owner layer over a sprite layer, and
// an owner layer whose sprites are drawn onto a frame buffer of the test
// (RGB565, a row after the other).
#pragma once

#include "ui/elements/layer/kvui_layer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui_test {

// A shown owner layer drawing through a sprite layer at (x, y), width x
// height; the caller holds the creator's reference.
KVUI_LAYER* MakeLayer(int32_t width, int32_t height, int32_t x = 0, int32_t y = 0);

// An owner layer of width x height at 0, 0 whose sprites are drawn on a
// frame buffer of that size.
class LAYER_CANVAS {
public:
    LAYER_CANVAS(int32_t width, int32_t height);
    ~LAYER_CANVAS();
    LAYER_CANVAS(const LAYER_CANVAS&) = delete;
    LAYER_CANVAS& operator=(const LAYER_CANVAS&) = delete;

    KVUI_LAYER& Layer() { return *layer_; }
    // Draws the layer's sprites onto the background colour.
    void Draw(uint16_t background = 0);
    uint16_t At(int32_t x, int32_t y) const { return frame_[size_t(y) * size_t(width_) + size_t(x)]; }
    // Pixels of other than the colour.
    int32_t CountNot(uint16_t colour) const;

private:
    int32_t width_;
    int32_t height_;
    KVUI_LAYER* layer_;
    std::vector<uint16_t> frame_;
};

}  // namespace ui_test
