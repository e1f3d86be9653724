// DIR_ENTRY and DIR_LISTING: the entries of a folder listing, ordered by
// key with paths compared ignoring case.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "basic/kvstring.h"

struct DIR_ENTRY {
    WSTRING key;   // the listed folder joined with the name; a card's path
    WSTRING name;  // empty for storage cards
    // Priorities of the mounted directories that hold the entry.
    std::set<int32_t> priorities;
    uint64_t lastWriteTime = 0;  // file time (100 ns since 1601, UTC)
    int64_t size = 0;            // 0 for folders and cards
};

struct PathNoCaseLess {
    bool operator()(const WSTRING& a, const WSTRING& b) const;
};

typedef std::map<WSTRING, DIR_ENTRY, PathNoCaseLess> DIR_LISTING;
