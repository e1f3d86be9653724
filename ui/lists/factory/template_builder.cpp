/*
 * Turns template nodes into live layers and element groups by joining the running screen, the
 * attribute applier and the element factory. BuildLayer has the screen create the layer, then
 * places it, applies the template's attributes and at last builds the children into a group the
 * layer keeps. BuildElementGroup makes a group alone, in a layer that already exists. The last two
 * methods reach the kept group again through its layer.
 */
#include "ui/lists/factory/template_builder.h"

#include "graphics/core/kvlayer.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/definition_chain.h"
#include "ui/description/parse_node.h"
#include "ui/elements/element_attribute_applier.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/lists/factory/element_factory.h"
#include "ui/lists/groups/element_group.h"
#include "ui/screen/kvui_screen.h"

namespace {

// Gives the template node a name for as long as it lives.
class NAME_SWAP {
public:
    // The old name is saved before the new one is written; the destructor writes it back, so the
    // same template node can be built again under another name.
    NAME_SWAP(PARSE_NODE& node, uint32_t name) : node_(node), saved_(node.name) { node_.name = name; }
    ~NAME_SWAP() { node_.name = saved_; }
    NAME_SWAP(const NAME_SWAP&) = delete;
    NAME_SWAP& operator=(const NAME_SWAP&) = delete;

private:
    PARSE_NODE& node_;
    uint32_t saved_;
};

bool HasChildren(const PARSE_NODE& node) { return node.descendants != 0; }

}  // namespace

KVUI_NAMESPACE* FACTORY_TEMPLATE_BUILDER::GetCurrentNamespace() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen != nullptr ? screen->GetCurrentNamespace() : nullptr;
}

KVUI_OBJECT* FACTORY_TEMPLATE_BUILDER::BuildLayer(KVUI_NAMESPACE& space, PARSE_NODE& definition,
                                                  const LAYER_TEMPLATE_PLACE& place) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    if (screen == nullptr) return nullptr;
    KVUI_OBJECT* made = nullptr;
    {
        // The place's name stands in the node only while the screen creates the layer; the steps
        // below see the template's own name again.
        NAME_SWAP named(definition, place.name);
        made = screen->CreateLayerFromDefinition(space, definition);
    }
    if (made == nullptr) return nullptr;
    auto* layer = static_cast<KVUI_LAYER*>(made);
    if (layer->GetNamespace() == nullptr) layer->SetNamespace(&space);
    layer->SetParent(place.parent);
    if (KVLAYER* graphic = layer->GetGraphicLayer()) graphic->SetSize(place.width, place.height);
    layer->SetZ(place.z);
    {
        // Applied after the place's size and z, so an attribute that sets one of these wins over
        // the place.
        DEFINITION_CHAIN attributes;
        attributes.SetOwn(definition.cells, definition.cellCount);
        LAYER_ATTRIBUTE_APPLIER applier(&space, layer);
        applier.ApplyAttributeSet(attributes, screen->GetApplyScratch());
    }
    // Children come last, when the layer has its size and attributes. A template without children
    // gets no group here and no relayout.
    if (HasChildren(definition)) {
        ELEMENT_GROUP* group = InstantiateElementGroup(space, definition, *layer, nullptr, place.owner);
        layer->SetElementGroup(group, group);
        layer->Relayout();
    }
    return layer;
}

ELEMENT_GROUP* FACTORY_TEMPLATE_BUILDER::BuildElementGroup(KVUI_NAMESPACE& space, PARSE_NODE* definition,
                                                           KVUI_OBJECT* parent, DYNAMIC_OBJECT* owner,
                                                           ELEMENT_GROUP_OWNER* groupOwner) {
    // A null or non-layer parent makes the cast null; the caller then still gets a group, without
    // children, rather than null.
    auto* layer = dynamic_cast<KVUI_LAYER*>(parent);
    if (definition == nullptr || layer == nullptr) return new ELEMENT_GROUP(definition, groupOwner);
    return InstantiateElementGroup(space, *definition, *layer, dynamic_cast<KVUI_OBJECT*>(owner), groupOwner);
}

// Drops the bindings of the generated children through ELEMENT_GROUP::ReleaseChildren; the group
// and its children stay with the layer.
void FACTORY_TEMPLATE_BUILDER::ReleaseGenerated(KVUI_OBJECT& layer) {
    auto* uiLayer = dynamic_cast<KVUI_LAYER*>(&layer);
    if (uiLayer == nullptr) return;
    if (ELEMENT_GROUP* group = uiLayer->GetElementGroup()) group->ReleaseChildren();
}

void FACTORY_TEMPLATE_BUILDER::DetachGroupOwner(KVUI_OBJECT& layer, const ELEMENT_GROUP_OWNER& owner) {
    auto* uiLayer = dynamic_cast<KVUI_LAYER*>(&layer);
    if (uiLayer == nullptr) return;
    if (ELEMENT_GROUP* group = uiLayer->GetElementGroup()) group->DetachOwner(owner);
}
