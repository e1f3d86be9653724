// The data objects a UI file declares: a "dict" definition becomes a
// property object, a "list" definition a list (ARRAY_OBJECT), a
// "userlist" definition a user list of the user list service.
//
// The values come from the definition's own attributes, then from its
// children in order (ListNodeIterator): a "field" or "item" child gives its
// attribute values (one without attributes gives nothing), any other child
// the data object made from it (nil when it makes none). A dict keys them
// by attribute name, or by the child's name for a child object. Main
// thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>

class KVUI_NAMESPACE;
class VARIANT;
struct ATTRIBUTE_CELL;
struct PARSE_NODE;

// How the values of a node's items are made.
struct NODE_VALUE_OPTIONS {
    static constexpr uint32_t RESOLVE_NAMES = 0x1;      // a name becomes the object it names
    static constexpr uint32_t BIND_EXPRESSIONS = 0x2;   // compiled code is bound in `space`

    KVUI_NAMESPACE* space = nullptr;   // borrowed; null: names stay names, code stays unbound
    uint32_t flags = 0;
};

// One item of a node walk: an attribute cell or a child node (not both).
struct DESCRIPTION_ITEM {
    const ATTRIBUTE_CELL* cell = nullptr;
    PARSE_NODE* child = nullptr;
};

// The value of an item into `out` (a live variant, overwritten): a child
// node gives the object made from it (nil when it makes none); with
// RESOLVE_NAMES a name the namespace finds an object for gives that object
// (other names stay); with BIND_EXPRESSIONS compiled code gives its bound
// copy, still compiled code; any other cell a copy of its value.
void DescriptionItemValue(const DESCRIPTION_ITEM& item, const NODE_VALUE_OPTIONS& options, VARIANT& out);

// Walks the children of a node as list items: the attribute cells of each
// "field" or "item" child, every other child as itself. It stands on the
// first item once made.
class ListNodeIterator : public MEMBER_ITERATOR {
public:
    ListNodeIterator(PARSE_NODE& node, const NODE_VALUE_OPTIONS& options);

    bool HasItem() override { return item_.cell != nullptr || item_.child != nullptr; }
    // The cell's attribute, or the child's name.
    void Key(uint32_t& atom) override;
    void Current(VARIANT& out) override { DescriptionItemValue(item_, options_, out); }
    // The first call goes to the first child, later ones to the next cell
    // of a "field" or "item" child or to the next sibling.
    bool Next() override;

    const DESCRIPTION_ITEM& GetItem() const { return item_; }

private:
    PARSE_NODE* node_;
    NODE_VALUE_OPTIONS options_;
    PARSE_NODE* child_ = nullptr;
    uint32_t cell_ = 0;
    bool started_ = false;
    DESCRIPTION_ITEM item_;
};

// The property object of a "dict" node (one reference, the caller's): its
// own attributes, then its children's items, names resolved in `space`
// and expressions kept.
DYNAMIC_OBJECT_REF CreateDictObject(PARSE_NODE& node, KVUI_NAMESPACE* space);
// The list of a "list" node (one reference, the caller's): its own
// attribute values, then its children's items, names resolved in `space`.
DYNAMIC_OBJECT_REF CreateListObject(PARSE_NODE& node, KVUI_NAMESPACE* space);
// By the node's tag: "userlist" the user list service's list, "dict"
// CreateDictObject, "list" CreateListObject; null for another tag or when
// the user list service refuses (one reference, the caller's).
DYNAMIC_OBJECT_REF CreateObjectFromNode(PARSE_NODE& node, KVUI_NAMESPACE* space);
// The same as a value: the object (the value holds the one reference), or
// nil.
void CreateObjectValueFromNode(PARSE_NODE& node, KVUI_NAMESPACE* space, VARIANT& out);
