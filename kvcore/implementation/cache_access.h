// The object cache as its neighbours reach it without the repository: the
// main loop's and the performance modes' purges, the memory manager's
// figures and the memory manager's tracking list.
#pragma once

#include <cstdint>

#include "kvcore/slots.h"

class CACHE_IMP;

// The process-wide cache, null while there is none.
CACHE_IMP* GetGlobalCache();

// CACHE_IMP::Purge on the global cache; 0 without a cache. The main loop
// calls PurgeGlobalCache(ICACHE::PURGE_ALL, 0) every 1000 frames, and
// entering performance mode 0 does the same.
uint32_t PurgeGlobalCache(int32_t kind, uint32_t bytes);

// CACHE_IMP::GetTotalBytes and CACHE_IMP::GetIdleBytes of the global cache
// (0 without a cache), in the form of the memory manager's byte queries.
uint64_t QueryCacheTotalBytes();
uint64_t QueryCacheIdleBytes();
