// Binary search over arrays of entries whose first field `name` is a
// CSTRING, sorted in byte order (strcmp order: a name sorts before every
// longer name it begins). Used by model nodes and member tables.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>
#include <cstring>

// Compares an entry name with a span (not terminated): bytes over the
// shorter length, then the shorter first; equal lengths mean equal.
int CompareNameSpan(const CSTRING& entryName, const char* span, int32_t length);

// Both answer whether the name is present; *index receives its index, or
// the insertion point when it is absent.
template <class ENTRY_TYPE>
bool SortedNameVectorFindSpan(const ENTRY_TYPE* entries, int32_t count, const char* span, int32_t length,
                              int32_t* index) {
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const int order = CompareNameSpan(entries[middle].name, span, length);
        if (order == 0) {
            *index = middle;
            return true;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    *index = low;
    return false;
}

// The same for a whole zero-terminated name, compared with strcmp.
template <class ENTRY_TYPE>
bool SortedNameVectorFind(const ENTRY_TYPE* entries, int32_t count, const char* name, int32_t* index) {
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const int order = std::strcmp(entries[middle].name.GetText(), name);
        if (order == 0) {
            *index = middle;
            return true;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    *index = low;
    return false;
}
