// Owners of the pixel planes, data blocks and row tables of bitmaps. The
// blocks come from the program's heap (AllocMemory) and go back to it.
#pragma once

#include <cstddef>
#include <memory>

#include "basic/memory.h"

struct PLANE_FREE {
    void operator()(void* block) const { FreeMemory(block); }
};

template <typename T>
using PLANE_PTR = std::unique_ptr<T, PLANE_FREE>;

// A block of count elements, uninitialised; null when the heap cannot serve
// it (sizes come from image files, so a failure must not end the program)
// or when count is 0.
void* AllocPlaneBytes(size_t bytes);

template <typename T>
PLANE_PTR<T> AllocPlane(size_t count) {
    return PLANE_PTR<T>(static_cast<T*>(AllocPlaneBytes(count * sizeof(T))));
}
