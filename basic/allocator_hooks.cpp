/*
 * Keeps one process-wide allocator record under g_mutex and hands out copies of it; until
 * InstallAllocatorHooks has run, callers get a freshly built record of the program's own
 * allocator.
 */
#include "basic/allocator_hooks.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "basic/memory.h"
#include "basic/memory_heap.h"

namespace {

std::mutex g_mutex;
bool g_installed = false;
ALLOCATOR_HOOKS g_hooks;

}  // namespace

void* AllocZeroedMemory(size_t count, size_t size) {
    // A product that would wrap becomes SIZE_MAX: a count of SIZE_MAX / 2 + 1 with size 2 would
    // otherwise ask for 0 bytes. Testing size first avoids a division by zero.
    const size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
    void* p = AllocMemory(bytes);
    if (p) std::memset(p, 0, bytes);
    return p;
}

ALLOCATOR_HOOKS GetBuiltInAllocatorHooks() {
    return ALLOCATOR_HOOKS{AllocMemory,  FreeMemory, ReallocMemory, AllocZeroedMemory,
                           AllocMemory, FreeMemory, &MEMORY_HEAP::Process().GetLock()};
}

void InstallAllocatorHooks(const ALLOCATOR_HOOKS& hooks) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hooks = hooks;
    g_installed = true;
}

void GetAllocatorHooks(ALLOCATOR_HOOKS* hooks) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_installed) {
            *hooks = g_hooks;
            return;
        }
    }
    *hooks = GetBuiltInAllocatorHooks();
}
