/*
 * Splits wide text at runs of separator characters and drops empty parts, either into a PTRARRAY
 * of allocated copies or into a vector of strings. The array form can then lower-case the parts,
 * sort them by length and report where the part that was last in the text ended up, and the order
 * of these steps matters.
 */
#include "basic/text_split.h"

#include "basic/char_case.h"
#include "basic/memory.h"
#include "basic/ptr_array.h"
#include "basic/text_convert.h"

#include <algorithm>

namespace {

bool IsSeparator(const char16_t* separators, char16_t ch) {
    for (const char16_t* s = separators; *s != 0; ++s) {
        if (*s == ch) return true;
    }
    return false;
}

size_t UnitCount(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

bool SameText(const char16_t* a, const char16_t* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

PTRARRAY* SplitWideTextToArray(PTRARRAY** out, const char16_t* text, const char16_t* separators, int sortMode,
                               bool lowerCase, int32_t* outIndex) {
    PTRARRAY* array = new PTRARRAY(true);
    *out = array;
    if (separators == nullptr) {
        // Without separators the text becomes the single element, and the later steps are not
        // applied.
        array->Add(WcsDup(text));
        return array;
    }
    if (text != nullptr) {
        // Runs are kept whole, whatever their length.
        size_t i = 0;
        while (text[i] != 0) {
            if (IsSeparator(separators, text[i])) {
                ++i;
                continue;
            }
            const size_t start = i;
            while (text[i] != 0 && !IsSeparator(separators, text[i])) ++i;
            char16_t* element = WcsNDup(text + start, i - start);
            // A refused element has no owner, so its copy is freed here.
            if (array->Add(element) < 0) FreeMemory(element);
        }
    }
    const int32_t count = array->GetCount();
    char16_t** elements = reinterpret_cast<char16_t**>(array->GetItems());
    if (lowerCase) {
        for (int32_t k = 0; k < count; ++k) {
            for (char16_t* c = elements[k]; *c != 0; ++c) *c = ToLowerChar(*c);
        }
    }
    char16_t* last = nullptr;
    if (outIndex != nullptr) {
        if (count == 0) {
            *outIndex = -1;
        } else {
            // Remembers the last part by its text, since sorting moves the pointers; taken after
            // lower-casing so that it still matches.
            last = WcsDup(elements[count - 1]);
        }
    }
    if (sortMode == 1) {
        // Longest first; parts of equal length come in no fixed order.
        std::sort(elements, elements + count,
                  [](const char16_t* a, const char16_t* b) { return UnitCount(a) > UnitCount(b); });
    }
    if (last != nullptr) {
        // Searching from the back settles duplicates on the highest index: sorted "ccc", "b", "b"
        // with "b" last in the text gives 2.
        for (int32_t k = count - 1; k >= 0; --k) {
            if (SameText(elements[k], last)) {
                *outIndex = k;
                break;
            }
        }
        FreeMemory(last);
    }
    return array;
}

std::vector<std::u16string> SplitAtAnyOf(const std::u16string& text, const std::u16string& separators) {
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t ch : text) {
        if (separators.find(ch) != std::u16string::npos) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(ch);
        }
    }
    // The last part may have no separator behind it to push it.
    if (!part.empty()) parts.push_back(part);
    return parts;
}
