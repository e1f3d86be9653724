/*
 * Allocates raw plane memory inside a scope that makes failure non-fatal.
 */
#include "graphics/core/plane_memory.h"

#include "basic/memory_hooks.h"

void* AllocPlaneBytes(size_t bytes) {
    if (bytes == 0) return nullptr;
    NON_FATAL_ALLOCATION_SCOPE nonFatal;
    return AllocMemory(bytes);
}
