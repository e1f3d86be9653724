// The allocator of the script engine's fuzz targets: it counts the live
// blocks, so that a target can check that a closed state left none, and
// refuses blocks above a limit, so that a huge request is the engine's out
// of memory, not a fuzzer failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz_input {

struct SCRIPT_HEAP {
    size_t largestBlock;
    int64_t liveBlocks = 0;
};

// The engine's allocation function over a SCRIPT_HEAP.
inline void* ScriptHeapAllocate(void* heap, void* block, size_t, size_t newSize, const char*, int) {
    SCRIPT_HEAP& h = *static_cast<SCRIPT_HEAP*>(heap);
    if (newSize == 0) {
        if (block != nullptr) --h.liveBlocks;
        std::free(block);
        return nullptr;
    }
    if (newSize > h.largestBlock) return nullptr;
    if (block == nullptr) ++h.liveBlocks;
    return std::realloc(block, newSize);
}

}  // namespace fuzz_input
