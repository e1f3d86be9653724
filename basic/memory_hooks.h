// The replaceable behaviour around the program's allocator: the memory
// pressure hook, the out-of-memory handlers (per thread and process-wide)
// and the object cache's size figures. All slots start with their defaults;
// the program installs none of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basic/slots.h"

// --- Memory pressure ---

int32_t MemoryPressureHook(size_t bytesWanted, bool urgent);

// --- Out of memory ---

// Calls the thread's handler, else the process-wide one. A request that
// fails while a handler runs on the same thread answers null at once.
void OutOfMemoryHandler(size_t bytes);

// Logs "Memory full when asked for %lu bytes!", shows "Out of memory" with
// the request and the object cache's size on the debugger output and in a
// message box, writes the crash log with the request's size, reports an
// assertion, and ends the program with exit code 1 unless the do-not-exit
// byte is set (CRASH_FLAGS).
void DefaultOutOfMemoryHandler(size_t bytes);

// For buffers sized from outside data (a whole file from a medium, a saved
// state): while the scope lives, a request of the calling thread that
// cannot be served answers null instead of ending the program. Scopes nest.
class NON_FATAL_ALLOCATION_SCOPE {
public:
    NON_FATAL_ALLOCATION_SCOPE();
    ~NON_FATAL_ALLOCATION_SCOPE();
    NON_FATAL_ALLOCATION_SCOPE(const NON_FATAL_ALLOCATION_SCOPE&) = delete;
    NON_FATAL_ALLOCATION_SCOPE& operator=(const NON_FATAL_ALLOCATION_SCOPE&) = delete;

private:
    OUT_OF_MEMORY_HANDLER previous_;
};

// --- The object cache's figures ---

uint64_t GetCacheTotalBytes();
uint64_t GetCacheIdleBytes();
