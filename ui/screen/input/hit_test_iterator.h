// HIT_TEST_ITERATOR: walks the elements of a vector layer that are visible
// and contain a point, from the topmost down: falling z, and among equal z
// the later child first. Each element is found at most once per walk;
// sub-layers are never yielded. The point is taken into the layer's
// content (its scroll offset, and one wrap period back in a wrapping layer
// scrolled past its content).
#pragma once

#include <cstdint>

class COMMON;
class VECTOR_LAYER;

class HIT_TEST_ITERATOR {
public:
    // Converts the screen point, then finds the first element.
    void Start(VECTOR_LAYER& layer, int32_t screenX, int32_t screenY);
    // Finds the next element below the last one found.
    void Next();

    bool Found() const { return found_; }
    // The element found (null when none).
    COMMON* GetElement() const;
    // The place of the last element found in the children, or the count
    // at the end.
    int32_t GetPosition() const { return position_; }
    // Puts the walk at that place of the children (the end when it lies
    // outside them), as when the element there was the last one found.
    void SetPosition(int32_t position);
    int32_t GetX() const { return x_; }
    int32_t GetY() const { return y_; }

private:
    bool AtEnd() const;

    VECTOR_LAYER* layer_ = nullptr;   // borrowed
    int32_t position_ = 0;
    int32_t x_ = 0;
    int32_t y_ = 0;
    bool found_ = false;
};
