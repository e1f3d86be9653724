// Splitting wide text into its runs between separator characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The runs of text between any of the separator characters, empty runs
// dropped.
std::vector<std::u16string> SplitAtAnyOf(const std::u16string& text, const std::u16string& separators);
