/*
 * Keeps loaded definitions in vectors sorted by name atom, so that lookups are binary searches and
 * insertion finds its place the same way. The map owns its node blocks, while the layer-name index
 * only points at layer roots, so a layer's index entries have to go when its block does.
 */
#include "ui/description/definition_tables.h"

#include <algorithm>

DEFINITION_MAP::~DEFINITION_MAP() { Clear(); }

void DEFINITION_MAP::Clear() {
    for (ENTRY& entry : entries_) ParseNode_FreeBlock(entry.block);
    entries_.clear();
}

DEFINITION_MAP::ENTRY* DEFINITION_MAP::Find(uint32_t key) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const ENTRY& entry, uint32_t name) { return entry.key < name; });
    return it != entries_.end() && it->key == key ? &*it : nullptr;
}

std::pair<DEFINITION_MAP::ENTRY*, bool> DEFINITION_MAP::Insert(uint32_t key, PARSE_NODE_ARRAY& nodes,
                                                               PARSE_NODE* root) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const ENTRY& entry, uint32_t name) { return entry.key < name; });
    // A duplicate name leaves the node array untouched and hands back the entry already there; the
    // tree moves only after this check.
    if (it != entries_.end() && it->key == key) return {&*it, false};
    const uintptr_t block = ParseNode_MoveToBlock(nodes, root);
    if (block == 0) return {nullptr, false};
    it = entries_.insert(it, ENTRY{key, block});
    // The pointer is good only until the next Insert or Clear, since the entries live in a vector.
    return {&*it, true};
}

void NAMESPACE_DEFINITIONS::IndexLayerNames(PARSE_NODE* layer) {
    if (layer == nullptr) return;
    // The walk starts one past the root, so the layer's own name is not indexed.
    for (PARSE_NODE* node = layer + 1; node != layer->SubtreeEnd(); ++node) {
        if (node->name == 0 || node->IsPrivateName()) continue;
        // An equal name goes after those present, and FindLayerOf takes the first. If layers A and
        // B both hold name 7, A is found until it is unindexed, then B.
        auto it = std::upper_bound(layerNames.begin(), layerNames.end(), node->name,
                                   [](uint32_t name, const LAYER_NAME_ENTRY& entry) { return name < entry.name; });
        layerNames.insert(it, LAYER_NAME_ENTRY{node->name, layer});
    }
}

void NAMESPACE_DEFINITIONS::UnindexLayerNames(const PARSE_NODE* layer) {
    layerNames.erase(std::remove_if(layerNames.begin(), layerNames.end(),
                                    [layer](const LAYER_NAME_ENTRY& entry) { return entry.layer == layer; }),
                     layerNames.end());
}

PARSE_NODE* NAMESPACE_DEFINITIONS::FindLayerOf(uint32_t name) const {
    auto it = std::lower_bound(layerNames.begin(), layerNames.end(), name,
                               [](const LAYER_NAME_ENTRY& entry, uint32_t key) { return entry.name < key; });
    return it != layerNames.end() && it->name == name ? it->layer : nullptr;
}
