// ELEMENT_TYPE_TABLE: the element types by tag atom, each with the function
// that makes an element of the type in a layer. The element types enter
// themselves; a layer's createUIObject makes its elements through it
// (InvokeTableMethod), only in a layer that holds elements. Main thread
// only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class DYNAMIC_OBJECT;
class KVUI_LAYER;

// A new element (one reference, the caller's) of the type in the layer, or
// null.
using ELEMENT_CREATOR = DYNAMIC_OBJECT* (*)(KVUI_LAYER& layer, uint32_t type);

class ELEMENT_TYPE_TABLE {
public:
    // A type entered again gets the new creator.
    void Register(uint32_t type, ELEMENT_CREATOR creator);
    void Unregister(uint32_t type);
    // Exact match, or null.
    ELEMENT_CREATOR Find(uint32_t type) const;

private:
    std::vector<std::pair<uint32_t, ELEMENT_CREATOR>> entries_;   // sorted by type
};

// The process-wide table of element types.
ELEMENT_TYPE_TABLE& GetElementTypeTable();

// A new element of the type in the layer (one reference), or null when the
// layer holds no elements or the type is not in the table.
DYNAMIC_OBJECT* InvokeTableMethod(const ELEMENT_TYPE_TABLE& table, uint32_t type, KVUI_LAYER& layer);
