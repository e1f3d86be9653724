// Debug check that single-thread state stays on the thread that owns it.
//
// The atom table, variants and their containers take no locks and belong to
// one thread (in practice the main thread). Debug builds assert that every
// use comes from the first thread that used any of them; release builds
// check nothing.
#pragma once

// True on the owning thread; the first caller becomes the owner.
bool IsOwnerThread();

#ifdef NDEBUG
#define ASSERT_OWNER_THREAD() ((void)0)
#else
#include <cassert>
#define ASSERT_OWNER_THREAD() assert(IsOwnerThread())
#endif
