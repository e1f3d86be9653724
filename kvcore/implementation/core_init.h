// The kernel's start and end: CoreInit installs the allocator hooks and
// creates the repository; FreeExecutableRecord frees what CoreInit kept.
#pragma once

#include "basic/allocator_hooks.h"

class REPOSITORY;
struct MODULE_RECORD;

// Clears the application state record, installs the allocator hooks (the
// built-in ones keeping the caller's lock with `useBuiltIn`, else the
// caller's seven entries; a null lock becomes the built-in allocator lock),
// creates the executable's module record {null, "NA", "Executable"} and
// the repository over it, and lets the repository load modules on demand.
REPOSITORY* CoreInit(const ALLOCATOR_HOOKS& hooks, bool useBuiltIn);

// The executable's module record, null before CoreInit and after
// FreeExecutableRecord.
MODULE_RECORD* GetExecutableRecord();
// Frees the executable's record; the repository must be gone.
void FreeExecutableRecord();
