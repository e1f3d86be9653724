// The program's heap entry points.
//
// Every allocation of the framework and of the program goes through these
// three functions. They forward to the C library heap for now; builds with
// MERGEBOX_SYSTEM_MALLOC (sanitizer builds) keep that path for good.
#pragma once

#include <cstddef>

// A block of at least n bytes (n = 0 gives a small valid block), or null.
void* AllocMemory(size_t n);
// Frees a block from AllocMemory or ReallocMemory; null is ignored.
void FreeMemory(void* p);
// Resizes a block, keeping its contents; a null p allocates. Returns the new
// address, or null with p left untouched.
void* ReallocMemory(void* p, size_t n);
