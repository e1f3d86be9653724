// ATTRIBUTE_APPLIER: applies attribute cells of a description to the
// object made from it. A value that is a model reference or a compiled
// expression becomes a property binding, kept by the binding registry; any
// other value is set once through the object's set-property operation.
// Appliers are short-lived records made by the code that makes an object;
// the element and layer appliers derive from this plain one.
#pragma once

#include "ui/description/parse_node.h"

#include <cstdint>

class DYNAMIC_OBJECT;
class KVUI_NAMESPACE;

class ATTRIBUTE_APPLIER {
public:
    // Both borrowed: they outlive the applier.
    ATTRIBUTE_APPLIER(KVUI_NAMESPACE* scope, DYNAMIC_OBJECT* target) : scope_(scope), target_(target) {}
    virtual ~ATTRIBUTE_APPLIER() = default;

    // One cell: a binding registered for the target's property (handled,
    // also when no binding could be made), or the target's set-property
    // answer.
    virtual bool Apply(const ATTRIBUTE_CELL& cell);

    KVUI_NAMESPACE* GetScope() const { return scope_; }
    DYNAMIC_OBJECT* GetTarget() const { return target_; }

private:
    KVUI_NAMESPACE* scope_;
    DYNAMIC_OBJECT* target_;
};

// Applies every cell of a plain attribute list in order; an atom that
// occurs twice is applied twice, the later value last.
void ApplyAttributeList(ATTRIBUTE_APPLIER& applier, const ATTRIBUTE_CELL* cells, int32_t count);
