// ROW_GROUP_DEF_ATTRIBUTE_APPLIER: applies the attributes of a list's
// "LISTMODEL" or "SEPARATOR" description to its row group. An expression
// given to one of the group's own settings becomes a property binding of
// the list's cursor that hands each new value to the group; a model path or
// a model given directly to such a setting is ignored; any other value is
// set on the group (attributes it does not act on are kept for its rows,
// expressions included).
#pragma once

#include "ui/description/markup/attribute_applier.h"

class LIST_ROW_GROUP;

class ROW_GROUP_DEF_ATTRIBUTE_APPLIER : public ATTRIBUTE_APPLIER {
public:
    // Both borrowed; the group belongs to a cursor.
    ROW_GROUP_DEF_ATTRIBUTE_APPLIER(KVUI_NAMESPACE* scope, LIST_ROW_GROUP& group)
        : ATTRIBUTE_APPLIER(scope, nullptr), group_(group) {}

    bool Apply(const ATTRIBUTE_CELL& cell) override;
    void RemoveBinding(uint32_t property) override;

private:
    LIST_ROW_GROUP& group_;
};
