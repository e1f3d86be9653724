// The generated Unicode character classes behind iswalpha16 and its kin.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint8_t {
    UNICODE_CLASS_ALPHA = 1,
    UNICODE_CLASS_UPPER = 2,
    UNICODE_CLASS_LOWER = 4,
    UNICODE_CLASS_PUNCT = 8,
    UNICODE_CLASS_CNTRL = 16,
};

// Characters first..last all have the class bits; sorted by first, not
// overlapping. Characters in no run are in no class.
struct CLASS_RUN {
    uint16_t first;
    uint16_t last;
    uint8_t classes;
};

extern const CLASS_RUN kUnicodeClassRuns[];
extern const size_t kUnicodeClassRunsSize;
