/*
 * Holds each hook in its own atomic, so installing and reading need no lock. Selection is by size
 * alone: 0x7FFF bytes picks the small-request hook, 0x8000 the large-request one.
 */
#include "kvcore/implementation/cache_purge_hooks.h"

#include <atomic>

namespace {
std::atomic<CACHE_PURGE_HOOK> g_largeRequestHook{nullptr};
std::atomic<CACHE_PURGE_HOOK> g_smallRequestHook{nullptr};
}  // namespace

void CACHE_PURGE_HOOKS::SetLargeRequestHook(CACHE_PURGE_HOOK hook) { g_largeRequestHook.store(hook); }

void CACHE_PURGE_HOOKS::SetSmallRequestHook(CACHE_PURGE_HOOK hook) { g_smallRequestHook.store(hook); }

CACHE_PURGE_HOOK CACHE_PURGE_HOOKS::HookFor(uint32_t bytesWanted) {
    return bytesWanted >= LARGE_REQUEST ? g_largeRequestHook.load() : g_smallRequestHook.load();
}
