// CACHE_LOOKUP_MEMO: the last four lookups of the object cache, hits and
// misses, so that repeated lookups of the same few ids need no map search.
// Valid only for the lookup generation it was filled at: every change of
// a map or of the idle list bumps that generation, so a remembered answer
// is never stale. Used under the cache lock only.
#pragma once

#include <cstdint>

class CACHEOBJ;

class CACHE_LOOKUP_MEMO {
public:
    static constexpr int SIZE = 4;

    CACHE_LOOKUP_MEMO();

    // True with the remembered answer (which may be null, a remembered
    // miss) when the id was looked up at `generation`. A generation other
    // than the memo's empties it first.
    bool Recall(uint32_t idLow, uint32_t idHigh, uint32_t generation, CACHEOBJ** result);
    // Remembers an answer at the next ring position.
    void Store(uint32_t idLow, uint32_t idHigh, CACHEOBJ* result);

private:
    struct ENTRY {
        uint32_t idLow;
        uint32_t idHigh;
        CACHEOBJ* object;
    };

    void Empty();

    ENTRY entries_[SIZE];
    uint32_t position_ = 0;
    uint32_t generation_ = 0;
};
