// What the address sanitizer needs to know about the program's own heap.
//
// The own heap carves its blocks out of address space it reserves itself,
// which the sanitizer does not watch. In a build with the address sanitizer
// the heap marks the bytes it hands out as addressable and everything else
// of its runs (free blocks, the slack of a block, the tail of a page run) as
// poisoned, so a read or write past a block or after its release is
// reported as it would be for malloc. The reserved range is a root region of
// the leak checker: objects of the C runtime's heap that only the own heap's
// blocks point to are not leaks.
//
// In other builds every function here does nothing.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define MERGEBOX_HEAP_POISONING 1
#endif

// Bytes [p, p + n) may not be touched until they are handed out again.
inline void PoisonHeapBytes(const void* p, size_t n) {
#ifdef MERGEBOX_HEAP_POISONING
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// Bytes [p, p + n) belong to a block in use.
inline void UnpoisonHeapBytes(const void* p, size_t n) {
#ifdef MERGEBOX_HEAP_POISONING
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// A block of `blockBytes` of which the caller uses the first `used`.
inline void MarkHeapBlockInUse(void* block, size_t used, size_t blockBytes) {
    UnpoisonHeapBytes(block, used);
    if (used < blockBytes) PoisonHeapBytes(static_cast<char*>(block) + used, blockBytes - used);
}

// A released block: cleared first in the sanitizer build, so that what it
// pointed to is not kept alive in the leak checker's eyes.
inline void MarkHeapBlockFree(void* block, size_t blockBytes) {
#ifdef MERGEBOX_HEAP_POISONING
    UnpoisonHeapBytes(block, blockBytes);
    std::memset(block, 0, blockBytes);
    PoisonHeapBytes(block, blockBytes);
#else
    (void)block;
    (void)blockBytes;
#endif
}

// The heap's reserved range, scanned by the leak checker while registered.
inline void RegisterHeapRange(const void* base, size_t bytes) {
#ifdef MERGEBOX_HEAP_POISONING
    __lsan_register_root_region(base, bytes);
#else
    (void)base;
    (void)bytes;
#endif
}

// Before the range goes back to the system: no poison is left behind for
// whatever the system maps there next.
inline void UnregisterHeapRange(const void* base, size_t bytes) {
#ifdef MERGEBOX_HEAP_POISONING
    UnpoisonHeapBytes(base, bytes);
    __lsan_unregister_root_region(base, bytes);
#else
    (void)base;
    (void)bytes;
#endif
}
