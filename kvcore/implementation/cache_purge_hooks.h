// CACHE_PURGE_HOOKS: two process-wide functions that the graphics install
// to take purges of the object cache over. On the main thread a purge asks
// the large-request hook for 0x8000 bytes or more, else the small-request
// hook; a nonzero answer ends the purge with that answer.
#pragma once

#include <cstdint>

// Gets the bytes wanted; answers nonzero when it handled the request.
typedef uint32_t (*CACHE_PURGE_HOOK)(uint32_t bytesWanted);

struct CACHE_PURGE_HOOKS {
    // Requests of this many bytes or more go to the large-request hook.
    static constexpr uint32_t LARGE_REQUEST = 0x8000;

    static void SetLargeRequestHook(CACHE_PURGE_HOOK hook);
    static void SetSmallRequestHook(CACHE_PURGE_HOOK hook);
    // The hook for a request of `bytesWanted`; null when none is installed.
    static CACHE_PURGE_HOOK HookFor(uint32_t bytesWanted);
};
