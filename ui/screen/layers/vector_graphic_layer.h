// VECTOR_GRAPHIC_LAYER: the sprite layer of a vector layer (kind name
// "vector"). Moving it moves the vector layer's sub-layers along; shifting
// its content offset shifts them the other way; resizing re-anchors the
// anchored elements; an invalidated rectangle is also invalidated one wrap
// period further down while the visible window passes the wrap point.
#pragma once

#include "graphics/core/sprite_layer.h"

class VECTOR_LAYER;

class VECTOR_GRAPHIC_LAYER : public SPRITE_LAYER {
public:
    // The owner is borrowed; it owns this layer.
    explicit VECTOR_GRAPHIC_LAYER(VECTOR_LAYER& owner) : owner_(owner) {}

    const char* GetKindName() const override { return "vector"; }
    // Nothing when the position stays.
    void SetPosition(int32_t x, int32_t y) override;
    void SetOffset(int32_t x, int32_t y) override;
    // Nothing when the size stays.
    void SetSize(int32_t width, int32_t height) override;
    // The rectangle in parent coordinates.
    void InvalidateRect(const platform::RECT& rect) override;

private:
    VECTOR_LAYER& owner_;
};
