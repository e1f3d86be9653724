// The definitions a namespace has loaded: description trees kept in node
// blocks by name, the template tables, the index of the names inside layer
// definitions, the open conditional sections and the start state.
#pragma once

#include "ui/description/parse_node.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Name atom -> node block, sorted by name (unsigned). The block word's bit
// 0 marks a definition that has been used: an object was made from it.
// The map owns its blocks.
class DEFINITION_MAP {
public:
    static constexpr uintptr_t USED = 0x1;

    struct ENTRY {
        uint32_t key;
        uintptr_t block;
    };

    DEFINITION_MAP() = default;
    ~DEFINITION_MAP();
    DEFINITION_MAP(const DEFINITION_MAP&) = delete;
    DEFINITION_MAP& operator=(const DEFINITION_MAP&) = delete;

    // Null when the name has no entry.
    ENTRY* Find(uint32_t key);
    // The entry of the name and whether it is new: a new entry takes the
    // top-level tree at `root`, moved out of the node array. {null, false}
    // when the heap refused.
    std::pair<ENTRY*, bool> Insert(uint32_t key, PARSE_NODE_ARRAY& nodes, PARSE_NODE* root);
    // Frees every block and empties the map.
    void Clear();
    int32_t GetCount() const { return int32_t(entries_.size()); }
    const ENTRY& GetEntry(int32_t index) const { return entries_[size_t(index)]; }

    static PARSE_NODE* Root(const ENTRY& entry) { return NodeBlockRoot(entry.block); }
    static bool IsUsed(const ENTRY& entry) { return (entry.block & USED) != 0; }
    static void MarkUsed(ENTRY& entry) { entry.block |= USED; }

private:
    std::vector<ENTRY> entries_;
};

// The template tables of what a namespace loads.
struct DEFINITION_TABLES {
    DEFINITION_MAP templates;            // ELEMENT_TEMPLATE and LAYER_TEMPLATE
    DEFINITION_MAP elements;             // DEFINE_ELEMENT
    DEFINITION_MAP attributeTemplates;   // TEMPLATE
};

// The layer that holds a named node.
struct LAYER_NAME_ENTRY {
    uint32_t name;
    PARSE_NODE* layer;   // the root of the layer's block
};

struct NAMESPACE_DEFINITIONS {
    DEFINITION_MAP definitions;
    DEFINITION_TABLES tables;
    // Sorted by name; one entry per named, non-private node of a layer.
    std::vector<LAYER_NAME_ENTRY> layerNames;
    // One entry per open conditional section: 1 a taken if or elsif
    // branch, 0 a taken else branch.
    std::vector<uint8_t> conditions;
    // The first state loaded (kept by the top namespace only).
    uint32_t startState = 0;

    void IndexLayerNames(PARSE_NODE* layer);
    void UnindexLayerNames(const PARSE_NODE* layer);
    // The first layer that holds a node of that name, or null.
    PARSE_NODE* FindLayerOf(uint32_t name) const;
};
