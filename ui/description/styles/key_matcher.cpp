/*
 * Decides whether a variant equals a key by switching on the value's type. Objects and atoms are
 * first turned into names through the global atom table, so they share one case-blind comparison
 * with texts and paths, while ints use only the key's number.
 */
#include "ui/description/styles/key_matcher.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/text_convert.h"
#include "basic/variant.h"

#include <cstring>

namespace {

bool SameNoCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    // Lengths are compared first, so a mere prefix does not match.
    return aLength == bLength && (aLength == 0 || StrNICompareAscii(a, b, aLength) == 0);
}

bool SameNoCase(const char* a, const std::string& b) {
    if (a == nullptr) a = "";
    return SameNoCase(a, std::strlen(a), b.data(), b.size());
}

}  // namespace

bool MatchValueToKey(const KEY_MATCHER& matcher, const VARIANT& value) {
    switch (value.GetType()) {
    case VT_NIL:
        return matcher.text.empty();
    case VT_INT:
        return matcher.hasNumber && value.GetInt() == matcher.number;
    case VT_OBJECT:
        return value.GetObject() != nullptr &&
               SameNoCase(GetGlobalAtomTable()->GetName(value.GetObject()->GetNameAtom()), matcher.text);
    case VT_ATOM:
        return SameNoCase(GetGlobalAtomTable()->GetName(value.GetAtom()), matcher.text);
    case VT_TEXT:
        return SameNoCase(value.GetText(), matcher.text);
    case VT_MODEL_PATH: {
        // Past this test the key has at least one character, so size() - 1 cannot wrap; the key
        // "%" alone matches an empty path.
        if (matcher.text.empty() || matcher.text[0] != '%') return false;
        const char* path = value.GetText() != nullptr ? value.GetText() : "";
        return SameNoCase(path, std::strlen(path), matcher.text.data() + 1, matcher.text.size() - 1);
    }
    default:
        return false;
    }
}
