// The atoms of the list row groups' properties, interned on first use.
#pragma once

#include <cstdint>

struct ROW_GROUP_ATOMS {
    uint32_t visible;           // "VISIBLE"
    uint32_t cellHeight;        // "CELLH"
    uint32_t elementTemplate;   // "ELEMENT_TEMPLATE"
    uint32_t templateType;      // "TEMPLATE_TYPE_MODEL"
    uint32_t reversed;          // "REVERSED"
    uint32_t listModel;         // "LISTMODEL"
    uint32_t styleListModel;    // "STYLELISTMODEL"
    uint32_t insertAt;          // "INSERT_AT"
    uint32_t allowSeparator;    // "ALLOW_SEPARATOR_IF_EMPTY"
    uint32_t listpos;           // "listpos"
    uint32_t item;              // "item"

    // True for the nine properties the group acts on itself.
    bool IsGroupProperty(uint32_t atom) const;
};

const ROW_GROUP_ATOMS& RowGroupAtoms();
