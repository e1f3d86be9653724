// ELEMENT_TYPE_TABLE: the element types by tag atom, each with the function
// that makes an element of the type in a layer, sorted by atom and searched
// by binary search. The element types enter themselves at program start
// with an ELEMENT_TYPE_ENTRY each; the process-wide table is built from
// those entries on first use (the first entry of a name wins). A layer's
// createUIObject and the element factory make their elements through it
// (InvokeTableMethod), only in a layer that holds elements. Main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class DYNAMIC_OBJECT;
class KVUI_LAYER;

// A new element (one reference, the caller's) of the type in the layer, or
// null.
using ELEMENT_CREATOR = DYNAMIC_OBJECT* (*)(KVUI_LAYER& layer, uint32_t type);

// One tag of the table, linked into the list of entries when constructed
// (static objects only: the entry must outlive the program's tables).
struct ELEMENT_TYPE_ENTRY {
    ELEMENT_TYPE_ENTRY(const char* name, ELEMENT_CREATOR creator);
    ELEMENT_TYPE_ENTRY(const ELEMENT_TYPE_ENTRY&) = delete;
    ELEMENT_TYPE_ENTRY& operator=(const ELEMENT_TYPE_ENTRY&) = delete;

    const char* name;
    uint32_t atom = 0;   // written when a table is built
    ELEMENT_CREATOR creator;
    ELEMENT_TYPE_ENTRY* next;
};

class ELEMENT_TYPE_TABLE {
public:
    // A type entered again gets the new creator.
    void Register(uint32_t type, ELEMENT_CREATOR creator);
    // Enters the type unless it is there already; true when entered.
    bool RegisterFirst(uint32_t type, ELEMENT_CREATOR creator);
    void Unregister(uint32_t type);
    // Exact match, or null.
    ELEMENT_CREATOR Find(uint32_t type) const;
    int32_t GetCount() const { return int32_t(entries_.size()); }
    uint32_t GetType(int32_t index) const { return entries_[size_t(index)].first; }

private:
    std::vector<std::pair<uint32_t, ELEMENT_CREATOR>> entries_;   // sorted by type
};

// A table of every entry linked so far, in link order: each name is
// interned (its atom written back into the entry) and entered unless its
// atom is there already.
ELEMENT_TYPE_TABLE BuildElementTypeTable();

// The process-wide table of element types, built on first use; the
// program's end releases it.
ELEMENT_TYPE_TABLE& GetElementTypeTable();
// Frees the process-wide table and forgets it (the program-end handler); the
// next GetElementTypeTable builds a new one.
void ReleaseElementTypeTable();

// A new element of the type in the layer (one reference), or null when the
// layer holds no elements or the type is not in the table.
DYNAMIC_OBJECT* InvokeTableMethod(const ELEMENT_TYPE_TABLE& table, uint32_t type, KVUI_LAYER& layer);
