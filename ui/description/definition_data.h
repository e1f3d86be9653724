// The data objects a UI file declares: a "dict" definition becomes a
// property object, a "list" definition a list (ARRAY_OBJECT), a
// "userlist" definition a user list of the user list service.
//
// DEFINITION_ENUMERATOR walks a data definition as (key, value) pairs: the
// definition's own attributes, then its children in order: a "field" or
// "item" child gives its attributes the same way, any other child one
// pair, its name (or "item" in list mode) with the data object made from
// it (nil when it makes none). A value that is a name becomes the object
// the namespace finds for it (the name stays when none); compiled
// expressions stay expressions. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant_array.h"

#include <cstdint>
#include <vector>

class KVUI_NAMESPACE;
struct PARSE_NODE;

class DEFINITION_ENUMERATOR : public MEMBER_ITERATOR {
public:
    // `space` (borrowed, may be null: names stay names) resolves names.
    DEFINITION_ENUMERATOR(PARSE_NODE& definition, KVUI_NAMESPACE* space, bool listMode);

    bool HasItem() override { return position_ < keys_.size(); }
    void Key(uint32_t& atom) override { atom = HasItem() ? keys_[position_] : 0; }
    void Current(VARIANT& out) override;
    bool Next() override;

private:
    void AddCells(const PARSE_NODE& node, KVUI_NAMESPACE* space);

    std::vector<uint32_t> keys_;
    VARIANT_ARRAY values_;
    size_t position_ = 0;
};

// The property object of a "dict" definition (one reference, the
// caller's): its keys with names resolved and expressions kept.
DYNAMIC_OBJECT_REF CreateDictFromDefinition(PARSE_NODE& definition, KVUI_NAMESPACE* space);
// The data object of a "dict", "list" or "userlist" definition (one
// reference, the caller's), or null for another tag or when the user list
// service refuses.
DYNAMIC_OBJECT_REF CreateDataObjectFromDefinition(PARSE_NODE& definition, KVUI_NAMESPACE* space);
