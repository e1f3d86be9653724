// SEPARATOR_ENTRY: one insertion point of a separator group: the separator
// stands before item `key` of its parent group. `order` is the place of the
// point in the list it was given in; the searches never read it.
#pragma once

#include <cstdint>

struct SEPARATOR_ENTRY {
    int32_t key;
    int32_t order;
};

// A search result: the record found, or where the target falls.
struct SEPARATOR_HIT {
    int32_t index;
    bool found;
};
