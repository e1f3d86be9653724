// Phrases of external content (street names and the like) live in archives
// of the voice package: "NN.zip/<phrase>.<ext>", where NN is a bucket
// number computed from the phrase.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

// The bucket of a phrase: over its UTF-8 bytes from the last to the first,
// h = byte (signed) + 2 * h in 32 bits; then (h as unsigned / 8) % 100.
uint32_t ExternalContentBucket(const WSTRING& phrase);
// "%02d.zip/%s" of the bucket and the phrase (UTF-8).
CSTRING ExternalContentPath(const WSTRING& phrase);
