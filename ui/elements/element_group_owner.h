// ELEMENT_GROUP_OWNER: the face of the element, row-group definition or
// menu template record that made an element group. The group asks it for
// the data of its index, for the object that owns it, for properties and
// a size it does not know itself, and to rebuild it.
#pragma once

#include "ui/elements/styled_group.h"

#include <cstdint>

class DYNAMIC_MODEL_NODE;
class ELEMENT_GROUP;
class KVUI_OBJECT;
class VARIANT;

class ELEMENT_GROUP_OWNER {
public:
    struct SIZE {
        int32_t width;
        int32_t height;
    };
    virtual ~ELEMENT_GROUP_OWNER() = default;

    // The main model and the named models of the index into the node,
    // and the item's value, as far as the owner has them (the base has
    // none).
    virtual void GetIndexData(int32_t index, DYNAMIC_MODEL_NODE& node, VARIANT& item) {
        (void)index;
        (void)node;
        (void)item;
    }
    // The object that owns the group (an element, or a layer), or null.
    virtual KVUI_OBJECT* GetOwnerElement() { return nullptr; }
    // A property of the group the group itself does not know; false when
    // not handled (the base handles none).
    virtual bool GetExtraProperty(ELEMENT_GROUP& group, uint32_t property, VARIANT& out) {
        (void)group;
        (void)property;
        (void)out;
        return false;
    }
    virtual SIZE GetGroupSize(ELEMENT_GROUP& group) {
        (void)group;
        return {0, 0};
    }
    // Rebuilds the group in place; the base rebuilds it for its current
    // index.
    virtual void RebuildGroup(STYLED_GROUP& group) { group.RebuildSameIndex(); }
};
