/*
 * Moves template trees out of a node array into a map by name, and with each addition enters the
 * tree's named nodes in an index that points into the stored trees.
 */
#include "ui/description/markup/template_namespace.h"

TEMPLATE_NAMESPACE::TEMPLATE_NAMESPACE(KVUI_NAMESPACE& outer, uint32_t name, KVUI_NAMESPACE* definer)
    : KVUI_NAMESPACE(outer, name), definer_(definer) {}

TEMPLATE_NAMESPACE::~TEMPLATE_NAMESPACE() {
    // The name map points into the blocks: it goes first.
    names_.Clear();
    templates_.Clear();
}

bool TEMPLATE_NAMESPACE::AddTemplate(uint32_t name, PARSE_NODE_ARRAY& nodes, PARSE_NODE* root) {
    if (templates_.Find(name) != nullptr) return false;
    const std::pair<DEFINITION_MAP::ENTRY*, bool> inserted = templates_.Insert(name, nodes, root);
    if (inserted.first == nullptr || !inserted.second) return false;
    // Names are collected from the stored tree, not from `root`, because the index keeps pointers.
    ParseNode_CollectNames(names_, DEFINITION_MAP::Root(*inserted.first));
    return true;
}

PARSE_NODE* TEMPLATE_NAMESPACE::FindTemplate(uint32_t name) {
    DEFINITION_MAP::ENTRY* entry = templates_.Find(name);
    return entry != nullptr ? DEFINITION_MAP::Root(*entry) : nullptr;
}
