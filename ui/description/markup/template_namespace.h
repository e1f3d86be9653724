// TEMPLATE_NAMESPACE: the namespace of loaded UI content. Beyond a plain
// namespace it knows the namespace that defines it, keeps template trees
// by name in node blocks, and indexes the named nodes of those trees by
// name. It frees its tables before the namespace itself goes.
#pragma once

#include "ui/description/definition_tables.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/parse_node.h"

#include <cstdint>

class TEMPLATE_NAMESPACE : public KVUI_NAMESPACE {
public:
    // Nested in `outer` under `name`; `definer` (borrowed, may be null) is
    // the namespace whose description defines the content.
    TEMPLATE_NAMESPACE(KVUI_NAMESPACE& outer, uint32_t name, KVUI_NAMESPACE* definer);
    ~TEMPLATE_NAMESPACE() override;

    KVUI_NAMESPACE* GetDefiner() const { return definer_; }

    // Takes the top-level tree at `root` out of the node array as the
    // template of that name and enters its named, non-private nodes. False
    // (the tree stays in the array) when the name has a template already
    // or the heap refused.
    bool AddTemplate(uint32_t name, PARSE_NODE_ARRAY& nodes, PARSE_NODE* root);
    // The template's root, or null.
    PARSE_NODE* FindTemplate(uint32_t name);
    // The first node of that name inside the templates, or null.
    PARSE_NODE* FindNode(uint32_t name) const { return names_.Find(name); }

private:
    KVUI_NAMESPACE* definer_;
    DEFINITION_MAP templates_;
    NODE_NAME_MAP names_;
};
