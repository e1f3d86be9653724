/*
 * Splits text at separator characters into lists of separately allocated string objects, one set
 * of templates serving the narrow and the wide class. Split empties the list and hands it to
 * SplitInto, which walks the text once and offers each piece to the list's AddPart; AddPartTo then
 * filters it, builds the string and stores its pointer. The force flag carries the keep options
 * from the walk to that filter.
 */
#include "basic/string_list.h"

#include "basic/memory.h"

#include <new>

namespace {

// The set is bounded by count, not by a terminator, so with a count of 0 nothing separates.
template <typename CHAR>
bool IsSeparator(CHAR ch, const CHAR* separators, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (separators[k] == ch) return true;
    }
    return false;
}

template <typename CHAR>
bool IsBlankPart(const CHAR* text, int32_t length) {
    for (int32_t k = 0; k < length; ++k) {
        const CHAR ch = text[k];
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') return false;
    }
    return true;
}

template <typename CHAR>
int32_t TextLength(const CHAR* text) {
    int32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Releases every item's string and frees the items and the slot array
// (the owning array frees each block).
template <typename STRING>
void ClearItems(PTRARRAY& items) {
    for (int32_t i = 0; i < items.GetCount(); ++i) {
        STRING* item = static_cast<STRING*>(items.GetAt(i));
        // The array knows only raw blocks, so the destructor has to run here, while the block
        // still exists.
        if (item != nullptr) item->~STRING();
    }
    items.Clear();
}

template <typename STRING, typename CHAR>
int32_t AddPartTo(PTRARRAY& items, const CHAR* text, int32_t length, bool force) {
    if (length < 0) length = 0;
    if (!force && (length == 0 || IsBlankPart(text, length))) return -1;
    // Checked before allocating, so that a full list is turned down before there is a string to
    // undo.
    if (items.GetCount() >= PTRARRAY::MAX_COUNT) return -1;
    void* block = AllocMemory(sizeof(STRING));
    if (block == nullptr) return -1;
    STRING* item = new (block) STRING(STRING::ConstructFromChars(text, length));
    return items.Add(item);
}

// The split walk shared by both widths; LIST provides AddPart.
template <typename LIST, typename CHAR>
void SplitInto(LIST& list, const CHAR* text, const CHAR* separators, int32_t count, bool keepEmpty,
               bool keepSeparators, bool keepBlank) {
    if (text == nullptr || text[0] == 0) return;
    // Without usable separators the whole text becomes one part.
    if (separators == nullptr || count < 0) count = 0;
    const int32_t length = TextLength(text);
    auto runEnd = [&](int32_t from) {
        while (from < length && IsSeparator(text[from], separators, count)) ++from;
        return from;
    };
    int32_t i = 0;
    while (i < length) {
        if (IsSeparator(text[i], separators, count)) {
            if (keepEmpty) list.AddPart(text, 0, true);
            if (keepSeparators) {
                const int32_t end = runEnd(i);
                list.AddPart(text + i, end - i, keepBlank);
                i = end;
            } else {
                ++i;
            }
            continue;
        }
        int32_t j = i + 1;
        while (j < length && !IsSeparator(text[j], separators, count)) ++j;
        list.AddPart(text + i, j - i, keepBlank);
        if (keepSeparators) {
            const int32_t end = runEnd(j);
            list.AddPart(text + j, end - j, keepBlank);
            i = end;
        } else {
            // Steps over exactly one separator, so a second one in a row is seen at the top of the
            // loop: with keepEmpty, "a,,b" gives "a", "" and "b".
            i = j + 1;
        }
    }
    // The loop consumed a final separator along with the part before it, so the empty part behind
    // it is added here: "a," gives "a" and "". The index is valid because empty text returned at
    // the top.
    if (keepEmpty && IsSeparator(text[length - 1], separators, count)) list.AddPart(text, 0, true);
}

}  // namespace

// --- CSTRINGLIST ---

CSTRINGLIST::CSTRINGLIST(const char* text, const char* separators, int32_t separatorCount, bool keepEmpty,
                         bool keepSeparators, bool keepBlank) {
    Split(text, separators, separatorCount, keepEmpty, keepSeparators, keepBlank);
}

void CSTRINGLIST::Split(const char* text, const char* separators, int32_t separatorCount, bool keepEmpty,
                        bool keepSeparators, bool keepBlank) {
    // The old items go first, so neither text nor separators may point into this list's own
    // strings.
    Clear();
    SplitInto(*this, text, separators, separatorCount, keepEmpty, keepSeparators, keepBlank);
}

int32_t CSTRINGLIST::AddPart(const char* text, int32_t length, bool force) {
    return AddPartTo<CSTRING>(items_, text, length, force);
}

void CSTRINGLIST::Clear() {
    ClearItems<CSTRING>(items_);
}

// --- WSTRINGLIST ---

WSTRINGLIST::WSTRINGLIST(const char16_t* text, const char16_t* separators, int32_t separatorCount, bool keepEmpty,
                         bool keepSeparators, bool keepBlank) {
    Split(text, separators, separatorCount, keepEmpty, keepSeparators, keepBlank);
}

void WSTRINGLIST::Split(const char16_t* text, const char16_t* separators, int32_t separatorCount, bool keepEmpty,
                        bool keepSeparators, bool keepBlank) {
    Clear();
    SplitInto(*this, text, separators, separatorCount, keepEmpty, keepSeparators, keepBlank);
}

int32_t WSTRINGLIST::AddPart(const char16_t* text, int32_t length, bool force) {
    return AddPartTo<WSTRING>(items_, text, length, force);
}

void WSTRINGLIST::Clear() {
    ClearItems<WSTRING>(items_);
}

WSTRING WSTRINGLIST::Join(const WSTRING_REF& separator, int32_t start) const {
    WSTRING result;
    if (start < 0) start = 0;
    for (int32_t k = start; k < GetCount(); ++k) {
        // The separator goes before each item except the first one taken: "a", "b", "c" with start
        // 1 and separator "-" give "b-c".
        if (k > start) result.AppendChars(separator.text, separator.length);
        const WSTRING& item = GetAt(k);
        result.AppendChars(item.GetText(), item.GetLength());
    }
    return result;
}
