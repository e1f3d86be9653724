// The program's heap entry points.
//
// AllocMemory, FreeMemory and ReallocMemory are served by the program's own
// allocator (memory_heap.h): 16-byte aligned blocks from 16 bytes on,
// 8-byte aligned below. The framework's strings, buffers, value blocks and
// file chunks come from here. Not everything does: operator new and the
// standard containers use the C runtime's heap, and the start-up hands the
// C runtime's functions to the core as the allocator record that loadable
// modules use (allocator_hooks.h). Builds with MERGEBOX_SYSTEM_MALLOC
// (sanitizer builds) route these entry points to the C runtime's heap too.
//
// A request that cannot be served reaches the out-of-memory handler
// (memory_hooks.h), which by default ends the program; only where a
// handler returns (NON_FATAL_ALLOCATION_SCOPE) does a request answer null.
// Blocks never mix with the C runtime's: free them here.
#pragma once

#include <cstddef>

class CONFIG_TEXT_LOOKUP;

// A block of at least n bytes (n = 0 gives a small valid block), or null.
void* AllocMemory(size_t n);
// Frees a block of any kind from these functions; null is ignored.
void FreeMemory(void* p);
// Resizes a block, keeping its contents; a null p allocates. Returns the new
// address, or null with p left untouched.
void* ReallocMemory(void* p, size_t n);

// Whole pages for callers that know their block is large; 0 bytes give null.
void* AllocMemoryLarge(size_t n);
void FreeMemoryLarge(void* p);

// AllocMemory with memory-pressure retries before the out-of-memory handler.
void* DAZU_malloc(size_t n);
// The block heap with the whole failure ladder; 0 bytes give null.
void* DAZU_blockmalloc(size_t n, bool sizeClassFlag);
// Resizes a block-heap block with the failure ladder.
void* ReallocLarge(void* p, size_t n);

// True when n bytes can be had now (asks the pressure hook when needed).
bool EnsureMemoryAvailable(size_t n);

// Makes the size classes ready; any number of start-up routines may call it.
void InitSizeClasses();
// Releases the whole heap at program end.
void DestroyMemoryManager();
// Serves allocation requests queued for this thread (the main thread).
void ServicePendingAllocations();

// "debug"."leak_check" (default true), read once the main window is set up;
// no allocator behaviour depends on it.
void ReadLeakCheckSetting(CONFIG_TEXT_LOOKUP& config);
bool IsLeakCheckEnabled();
