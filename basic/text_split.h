// Splitting wide text into an array of zero-terminated texts.
#pragma once

#include <cstdint>

class PTRARRAY;

// Stores in *out a new owning PTRARRAY (free it with Clear() and delete)
// whose elements are the maximal runs of text that hold no separator, as
// zero-terminated texts from AllocMemory. Without separators the array
// holds one copy of the whole text. lowerCase folds every element with
// ToLowerChar; sortMode 1 orders the elements by descending length. When
// outIndex is given it receives the index of the (last) text element after
// sorting, or -1 when there is none. Returns *out.
PTRARRAY* SplitWideTextToArray(PTRARRAY** out, const char16_t* text, const char16_t* separators, int sortMode,
                               bool lowerCase, int32_t* outIndex);
