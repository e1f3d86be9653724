/*
 * Makes layers and element groups from filed templates on behalf of the screen. A request takes
 * the builder's current namespace, searches it and then its parents for the template, marks the
 * entry used and hands the node to the installed builder, which makes the objects. The builder is
 * optional, so the methods that need it test for it first and answer null, false or nothing.
 */
#include "ui/description/markup/css_link.h"

#include "ui/description/definition_tables.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/parse_node.h"

namespace {

// The template of that name in the namespace or an outer one, marked
// used; null when none is filed.
PARSE_NODE* TakeTemplate(KVUI_NAMESPACE* space, uint32_t templateName) {
    if (templateName == 0) return nullptr;
    for (; space != nullptr; space = space->GetParent()) {
        DEFINITION_MAP::ENTRY* entry = space->GetDefinitions().tables.templates.Find(templateName);
        // An entry without a root node counts as not filed here, and the search goes on to the
        // outer namespace.
        if (entry == nullptr || DEFINITION_MAP::Root(*entry) == nullptr) continue;
        // The mark keeps DEFINITION_LOADER from replacing or modifying the template later, once
        // objects may have been made from it.
        DEFINITION_MAP::MarkUsed(*entry);
        return DEFINITION_MAP::Root(*entry);
    }
    return nullptr;
}

// Gives the template node a tag for as long as it lives.
class TAG_SWAP {
public:
    TAG_SWAP(PARSE_NODE& node, uint32_t tag) : node_(node), saved_(node.tag) { node_.tag = tag; }
    // Restores the tag on each way out of the scope, so the filed definition keeps the tag that
    // LoadNode compares when an override arrives.
    ~TAG_SWAP() { node_.tag = saved_; }
    TAG_SWAP(const TAG_SWAP&) = delete;
    TAG_SWAP& operator=(const TAG_SWAP&) = delete;

private:
    PARSE_NODE& node_;
    uint32_t saved_;
};

}  // namespace

CSS_LINK::CSS_LINK(KVUI_SCREEN* screen) : screen_(screen) { parser_.Acquire(); }

CSS_LINK::~CSS_LINK() = default;

KVUI_OBJECT* CSS_LINK::InstantiateLayerTemplate(uint32_t templateName, uint32_t name, KVUI_OBJECT* parent, int32_t z,
                                                int32_t width, int32_t height, ELEMENT_GROUP_OWNER* owner) {
    if (builder_ == nullptr) return nullptr;
    KVUI_NAMESPACE* space = builder_->GetCurrentNamespace();
    // A null namespace also ends here: TakeTemplate finds nothing in it, so space is not
    // dereferenced below.
    PARSE_NODE* definition = TakeTemplate(space, templateName);
    if (definition == nullptr) return nullptr;
    TAG_SWAP asLayer(*definition, GetDescriptionAtoms().layer);
    return builder_->BuildLayer(*space, *definition, LAYER_TEMPLATE_PLACE{name, parent, z, width, height, owner});
}

ELEMENT_GROUP* CSS_LINK::InstantiateElementTemplate(uint32_t templateName, KVUI_OBJECT* parent, DYNAMIC_OBJECT* owner,
                                                    ELEMENT_GROUP_OWNER* groupOwner) {
    if (builder_ == nullptr) return nullptr;
    KVUI_NAMESPACE* space = builder_->GetCurrentNamespace();
    if (space == nullptr) return nullptr;
    PARSE_NODE* definition = TakeTemplate(space, templateName);
    return builder_->BuildElementGroup(*space, definition, parent, owner, groupOwner);
}

bool CSS_LINK::HasElementTemplate(uint32_t templateName) const {
    if (builder_ == nullptr || templateName == 0) return false;
    for (KVUI_NAMESPACE* space = builder_->GetCurrentNamespace(); space != nullptr; space = space->GetParent()) {
        // Only asks: unlike TakeTemplate it leaves the entry unmarked, so asking does not stop a
        // later replacement.
        DEFINITION_MAP::ENTRY* entry = space->GetDefinitions().tables.templates.Find(templateName);
        if (entry != nullptr && DEFINITION_MAP::Root(*entry) != nullptr) return true;
    }
    return false;
}

void CSS_LINK::ReleaseGenerated(KVUI_OBJECT& layer) {
    if (builder_ != nullptr) builder_->ReleaseGenerated(layer);
}

void CSS_LINK::DetachGroupOwner(KVUI_OBJECT& layer, const ELEMENT_GROUP_OWNER& owner) {
    if (builder_ != nullptr) builder_->DetachGroupOwner(layer, owner);
}
