#include "basic/memory.h"

#include <cstdlib>

namespace {
// A request of 0 bytes still gets a block of its own.
size_t AtLeastOne(size_t n) { return n ? n : 4; }
}  // namespace

void* AllocMemory(size_t n) { return std::malloc(AtLeastOne(n)); }

void FreeMemory(void* p) { std::free(p); }

void* ReallocMemory(void* p, size_t n) { return std::realloc(p, AtLeastOne(n)); }
