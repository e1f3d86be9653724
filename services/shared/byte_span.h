// BYTE_SPAN: a view of narrow characters inside a text's storage, and the
// splitting of narrow text into such views. A span owns nothing: it is
// valid while the text it points into is alive and unchanged.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>
#include <vector>

struct BYTE_SPAN {
    const char* text;
    uint32_t length;

    // The part from start, count bytes long, kept inside the span. A
    // negative start counts as 0 once the end (start + count) is known; a
    // start at or past the end gives an empty span at text + start; a count
    // of -1 (all bits set) reaches the end.
    BYTE_SPAN Mid(int32_t start, uint32_t count) const;
};

// A growable array of spans; when full it grows to capacity + capacity / 2
// + 2 entries.
class BYTE_SPAN_VECTOR {
public:
    int32_t GetCount() const { return int32_t(items_.size()); }
    int32_t GetCapacity() const { return int32_t(items_.capacity()); }
    const BYTE_SPAN& operator[](int32_t index) const { return items_[size_t(index)]; }

    void Add(const BYTE_SPAN& span);
    // Empties the vector and frees its storage.
    void Free();

private:
    std::vector<BYTE_SPAN> items_;
};

// Replaces the spans of out by the parts of text between separators (the
// first separatorCount characters of separators), pointing into text's
// storage. With keepEmpty a separator where a part would start gives an
// empty span {null, 0}, and so does a separator at the very end; without it
// empty parts are dropped. An empty text gives no span. Bytes compare as
// they are.
void SplitStringToSpans(BYTE_SPAN_VECTOR& out, const CSTRING& text, const char* separators, int32_t separatorCount,
                        bool keepEmpty);
