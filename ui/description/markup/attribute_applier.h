// ATTRIBUTE_APPLIER: applies attribute cells of a description to the
// object made from it. A value that is a model reference or a compiled
// expression becomes a property binding, kept by the binding registry; any
// other value is set once through the object's set-property operation.
// Appliers are short-lived records made by the code that makes an object;
// the element and layer appliers derive from this plain one.
#pragma once

#include "ui/description/parse_node.h"
#include "basic/variant.h"

#include <cstdint>
#include <vector>

// A value an attribute binds rather than sets: a model path, a model or code.
inline bool IsBindableValue(const VARIANT& value) {
    const uint8_t type = value.GetType();
    return type == VT_MODEL_PATH || type == VT_MODEL || type == VT_CODE;
}

class ATTRIBUTE_APPLY_SCRATCH;
class DEFINITION_CHAIN;
class DYNAMIC_OBJECT;
class KVUI_NAMESPACE;

// The style declarations that match one object, one entry per property,
// as the style engine fills it for ApplyMerged.
struct STYLE_MERGE_WORKSET {
    struct ENTRY {
        uint32_t atom;
        const ATTRIBUTE_CELL* declaration;   // null: the property is no longer styled
        bool removeBinding;   // unbind first
        bool binds = false;   // the declaration is a binding the merge made
    };
    std::vector<ENTRY> entries;
    VARIANT emptyValue;   // applied to reset a property without declaration
};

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

    // Removes the target's binding of the property; the plain applier has
    // none to remove.
    virtual void RemoveBinding(uint32_t property) { (void)property; }

    // Applies a definition chain with each property once, with the value
    // and at the place of its last occurrence (the node's own attributes
    // come last and win). The scratch is the screen's.
    void ApplyAttributeSet(const DEFINITION_CHAIN& chain, ATTRIBUTE_APPLY_SCRATCH& scratch);

    KVUI_NAMESPACE* GetScope() const { return scope_; }
    DYNAMIC_OBJECT* GetTarget() const { return target_; }

private:
    KVUI_NAMESPACE* scope_;
    DYNAMIC_OBJECT* target_;
    // The templates being expanded, innermost last.
    std::vector<const PARSE_NODE*> expanding_;
};

// Applies every cell of a plain attribute list in order through
// ApplyAttribute; an atom that occurs twice is applied twice, the later
// value last.
void ApplyAttributeList(ATTRIBUTE_APPLIER& applier, const ATTRIBUTE_CELL* cells, int32_t count);

// The first cell of the list with the property, or null.
const ATTRIBUTE_CELL* AttributeList_Find(const ATTRIBUTE_CELL* cells, int32_t count, uint32_t property);

// Re-applies the matching style declarations from the last entry to the
// first: a binding marked for removal goes first, then the declaration is
// applied, or the empty value when there is none. Answers the last apply
// result; a null object applies nothing (0).
int32_t ApplyMerged(const STYLE_MERGE_WORKSET& workset, ATTRIBUTE_APPLIER& applier, DYNAMIC_OBJECT* object);
