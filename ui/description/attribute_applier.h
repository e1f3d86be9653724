// ATTRIBUTE_APPLIER: applies attribute cells of a description to the
// object made from it. A value that is a model reference or a compiled
// expression becomes a property binding, kept by the binding registry; any
// other value is set once through the object's set-property operation.
// Appliers are short-lived records made by the code that makes an object;
// the element and layer appliers derive from this plain one.
#pragma once

#include "ui/description/parse_node.h"

#include <cstdint>
#include <vector>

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

    // One attribute as a description gives it: CLASS and BINDING are
    // skipped (they chose the object); TEMPLATE with an atom expands the
    // attribute template of that name here (a template that is being
    // expanded already is skipped); another atom value is resolved in the
    // scope and applied as what it names, or as the atom when it names
    // nothing; any other value is applied as it is. 1 when handled.
    int32_t ApplyAttribute(const ATTRIBUTE_CELL& cell);

    KVUI_NAMESPACE* GetScope() const { return scope_; }
    DYNAMIC_OBJECT* GetTarget() const { return target_; }

private:
    KVUI_NAMESPACE* scope_;
    DYNAMIC_OBJECT* target_;
    // The templates being expanded, innermost last.
    std::vector<const PARSE_NODE*> expanding_;
};

// Applies every cell of a plain attribute list in order; an atom that
// occurs twice is applied twice, the later value last.
void ApplyAttributeList(ATTRIBUTE_APPLIER& applier, const ATTRIBUTE_CELL* cells, int32_t count);
