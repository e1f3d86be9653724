/*
 * Runs element group rebuilds with the names their bindings read already in place. Loading a set
 * of layers goes in passes: all groups are rebuilt first, then the init handlers run, then the
 * optional finishing step. A single element's group is refreshed under that element's model node,
 * and releasing only drops the children of each group.
 */
#include "ui/lists/groups/group_rebuilds.h"

#include "basic/variant.h"
#include "ui/description/argument_frame.h"
#include "ui/elements/common.h"
#include "ui/lists/groups/dynamic_model_node.h"
#include "ui/lists/groups/element_group.h"

#include <optional>

void RebuildChildGroups(const GROUP_LAYER_LIST& layers, bool finish) {
    {
        // The inner block ends the node's scope before any init handler runs.
        SCOPED_DYNAMIC_MODEL_NODE node;
        VARIANT item;
        for (int32_t i = 0; i < layers.GetCount(); ++i) {
            GROUP_LAYER* layer = layers.Get(i);
            ELEMENT_GROUP* group = layer != nullptr ? layer->GetElementGroup() : nullptr;
            if (group == nullptr) continue;
            // Node and item are shared by all layers, so both are emptied first; a group without
            // an owner would otherwise see the previous group's data.
            item.SetNil();
            node.Clear();
            if (ELEMENT_GROUP_OWNER* owner = group->GetOwner()) owner->GetIndexData(group->GetIndex(), node, item);
            // "item" and "list" as the owner's data for the group's index.
            ARGUMENT_FRAME itemFrame;
            itemFrame.SetArgument(item);
            // Either of the two low mode bits turns subscribing on: modes 1, 2 and 3 do, 0 does
            // not.
            group->Rebuild(0, true, (layer->GetSubscribeMode() & 3) != 0);
        }
        item.Clear();
    }
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        if (GROUP_LAYER* layer = layers.Get(i)) layer->RunOnInit();
    }
    if (!finish) return;
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        if (GROUP_LAYER* layer = layers.Get(i)) layer->FinishLoading();
    }
}

void RefreshElementGroup(COMMON& element, ELEMENT_GROUP* group, IMODEL* modelNode, int32_t index,
                         bool subscribeOnly) {
    if (group == nullptr) return;
    // Held: a handler the rebuild runs may drop the element's reference.
    group->AddRef();
    {
        // With no model node the scope stays empty and "*" is left as it was.
        std::optional<CATCH_ALL_MODEL_SCOPE> scope;
        if (modelNode != nullptr) scope.emplace(modelNode);
        if (subscribeOnly) {
            group->SubscribeBindings();
        } else {
            group->Rebuild(index, true, true);
        }
    }
    group->SetShown(element.IsVisible());
    group->Release();
}

void ReleaseLayerElementGroups(const GROUP_LAYER_LIST& layers) {
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        GROUP_LAYER* layer = layers.Get(i);
        if (ELEMENT_GROUP* group = layer != nullptr ? layer->GetElementGroup() : nullptr) group->ReleaseChildren();
    }
}
