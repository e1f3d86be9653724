/*
 * Three-way byte comparison behind the binary search of SortedNameVectorFindSpan.
 */
#include "databind/sorted_name_vector.h"

int CompareNameSpan(const CSTRING& entryName, const char* span, int32_t length) {
    const int32_t entryLength = entryName.GetLength();
    const int32_t shorter = entryLength < length ? entryLength : length;
    const int order = shorter > 0 ? std::memcmp(entryName.GetText(), span, size_t(shorter)) : 0;
    if (order != 0) return order;
    // "ab" against "abc" ties over two bytes, then gives -1, so the search moves right.
    return entryLength < length ? -1 : (entryLength > length ? 1 : 0);
}
