// CSTRINGLIST and WSTRINGLIST: owning lists of strings, filled by splitting
// a text at separator characters.
//
// Each item is one CSTRING/WSTRING in its own AllocMemory block, held in an
// owning PTRARRAY (so a list holds at most 32767 items).
#pragma once

#include "basic/kvstring.h"
#include "basic/ptr_array.h"

#include <cstdint>

class CSTRINGLIST {
public:
    CSTRINGLIST() = default;
    // An empty list, then Split with the same arguments.
    CSTRINGLIST(const char* text, const char* separators, int32_t separatorCount, bool keepEmpty = false,
                bool keepSeparators = false, bool keepBlank = false);
    ~CSTRINGLIST() { Clear(); }
    CSTRINGLIST(const CSTRINGLIST&) = delete;
    CSTRINGLIST& operator=(const CSTRINGLIST&) = delete;

    // Empties the list and splits the zero-terminated text into it at any
    // of the separatorCount characters of separators:
    //   keepEmpty      a separator where a part would start adds an empty
    //                  item, and so does a separator at the very end;
    //   keepSeparators each run of separators becomes an item of its own;
    //   keepBlank      parts that are empty or all blank are kept (else
    //                  dropped).
    // A null or empty text gives an empty list.
    void Split(const char* text, const char* separators, int32_t separatorCount, bool keepEmpty = false,
               bool keepSeparators = false, bool keepBlank = false);
    // Appends the length characters as a new item and returns its index.
    // Unless force is set an empty or all-blank part is not added (-1).
    // -1 also when the list is full.
    int32_t AddPart(const char* text, int32_t length, bool force);
    // Releases every item and frees the slot array.
    void Clear();

    int32_t GetCount() const { return items_.GetCount(); }
    const CSTRING& GetAt(int32_t index) const { return *static_cast<const CSTRING*>(items_.GetAt(index)); }

private:
    // Each block holds a string, whose destructor Clear runs first.
    PTRARRAY_OWNING_BLOCKS items_;
};

class WSTRINGLIST {
public:
    WSTRINGLIST() = default;
    WSTRINGLIST(const char16_t* text, const char16_t* separators, int32_t separatorCount, bool keepEmpty = false,
                bool keepSeparators = false, bool keepBlank = false);
    ~WSTRINGLIST() { Clear(); }
    WSTRINGLIST(const WSTRINGLIST&) = delete;
    WSTRINGLIST& operator=(const WSTRINGLIST&) = delete;

    // As CSTRINGLIST::Split, for wide text.
    void Split(const char16_t* text, const char16_t* separators, int32_t separatorCount, bool keepEmpty = false,
               bool keepSeparators = false, bool keepBlank = false);
    int32_t AddPart(const char16_t* text, int32_t length, bool force);
    void Clear();
    // Items start .. count - 1 joined with the separator between them;
    // empty when start is not below the count.
    WSTRING Join(const WSTRING_REF& separator, int32_t start = 0) const;

    int32_t GetCount() const { return items_.GetCount(); }
    const WSTRING& GetAt(int32_t index) const { return *static_cast<const WSTRING*>(items_.GetAt(index)); }

private:
    PTRARRAY_OWNING_BLOCKS items_;
};
