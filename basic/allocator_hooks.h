// ALLOCATOR_HOOKS: the process-wide allocator record handed to loadable
// modules. Built in, its entries are the program's own allocator; the
// core's start-up installs the record it is given (the C runtime's
// functions). The allocator itself always uses its own lock; the lock entry
// only tells modules which one that is.
#pragma once

#include <cstddef>

class COUNTED_LOCK;

struct ALLOCATOR_HOOKS {
    void* (*alloc)(size_t n);
    void (*free)(void* p);
    void* (*realloc)(void* p, size_t n);
    void* (*allocZeroed)(size_t count, size_t size);
    void* (*alloc2)(size_t n);
    void (*free2)(void* p);
    COUNTED_LOCK* lock;
};

// Installs a copy of `hooks` as the record, unchanged.
void InstallAllocatorHooks(const ALLOCATOR_HOOKS& hooks);
// Copies the installed record (the built-in one until something is
// installed) into *hooks.
void GetAllocatorHooks(ALLOCATOR_HOOKS* hooks);
// The built-in record.
ALLOCATOR_HOOKS GetBuiltInAllocatorHooks();

// AllocMemory of count × size bytes, zero-filled; a product beyond the
// address space fails like any request that cannot be served.
void* AllocZeroedMemory(size_t count, size_t size);
