// Rebuilding and releasing element groups from their owners.
//
// GROUP_LAYER is the face of a UI layer that the layer loading and the
// layer groups hand over: the element group the layer was generated with
// (null for a layer written out in the mark-up), its two-bit subscribe
// mode, its "ONINIT" handler and its finishing step.
//
// RebuildChildGroups builds the groups of freshly loaded layers, each for
// its owner's data: the owner fills a DYNAMIC_MODEL_NODE, which is "*"
// for the whole call, and the item value, which the names "item" and
// "list" answer while the group rebuilds. Afterwards "*" is what it was
// before, every layer runs "ONINIT" and, when asked, finishes.
//
// RefreshElementGroup rebuilds (or only subscribes) the group of an
// element that owns one, with the element's model node as "*", and shows
// the group as the element is shown. ReleaseLayerElementGroups drops what
// the layers' groups made. Main thread only.
#pragma once

#include "ui/lists/groups/small_ptr_list.h"

#include <cstdint>

class COMMON;
class ELEMENT_GROUP;
class IMODEL;

class GROUP_LAYER {
public:
    virtual ~GROUP_LAYER() = default;
    // Borrowed; null when the layer has none.
    virtual ELEMENT_GROUP* GetElementGroup() = 0;
    // Non-zero: a rebuild subscribes what it makes.
    virtual uint32_t GetSubscribeMode() = 0;
    virtual void RunOnInit() = 0;
    virtual void FinishLoading() = 0;
};

// The layers of one loading task or layer group, borrowed.
typedef SMALL_PTR_LIST<GROUP_LAYER> GROUP_LAYER_LIST;

void RebuildChildGroups(const GROUP_LAYER_LIST& layers, bool finish);
// `modelNode` (may be null) is "*" while the group works; the group is
// rebuilt for `index`, forced and running, or with `subscribeOnly` only
// subscribed. Nothing without a group.
void RefreshElementGroup(COMMON& element, ELEMENT_GROUP* group, IMODEL* modelNode, int32_t index,
                         bool subscribeOnly);
void ReleaseLayerElementGroups(const GROUP_LAYER_LIST& layers);
