/*
 * Writes attribute cells to a target object, either as plain property values or as bindings
 * registered for the property. Lists, definition chains and merged styles all pass through
 * ApplyAttribute, which expands templates and resolves names in the scope, and then through Apply,
 * which does the write. Chains use a shared scratch stack that each call must pop back to its own
 * base.
 */
#include "ui/description/markup/attribute_applier.h"

#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "ui/description/definition_tables.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/definition_chain.h"
#include "ui/description/markup/description_atoms.h"

#include <algorithm>
#include <memory>

namespace {

// The attribute template of that name, in the scope or the namespaces
// around it, marked used; null when there is none.
const PARSE_NODE* FindAttributeTemplate(KVUI_NAMESPACE* scope, uint32_t name) {
    // The innermost namespace wins: a template there hides one of the same name further out.
    for (KVUI_NAMESPACE* space = scope; space != nullptr; space = space->GetParent()) {
        DEFINITION_MAP::ENTRY* entry = space->GetDefinitions().tables.attributeTemplates.Find(name);
        if (entry != nullptr) {
            DEFINITION_MAP::MarkUsed(*entry);
            return DEFINITION_MAP::Root(*entry);
        }
    }
    return nullptr;
}

}  // namespace

bool ATTRIBUTE_APPLIER::Apply(const ATTRIBUTE_CELL& cell) {
    if (target_ == nullptr) return false;
    if (IsBindableValue(cell.value)) {
        std::unique_ptr<VIEWER> binding = CreateBindingForValue(cell.value, target_, cell.atom, scope_, false);
        // A bindable value counts as applied even when no binding was made; nothing is then
        // registered.
        if (binding != nullptr) GetPropertyBindings()->Set(target_, std::move(binding), cell.atom);
        return true;
    }
    return target_->SetProperty(cell.atom, cell.value);
}

int32_t ATTRIBUTE_APPLIER::ApplyAttribute(const ATTRIBUTE_CELL& cell) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    if (cell.atom == atoms.classList || cell.atom == atoms.binding) return 1;
    if (cell.atom == atoms.attributeTemplate) {
        if (cell.value.GetType() != VT_ATOM) return 1;
        const PARSE_NODE* found = FindAttributeTemplate(scope_, cell.value.GetAtom());
        // Templates may name each other. When A holds B and B holds A, expanding_ is A, B at the
        // second A, so that cell is skipped and the recursion ends.
        if (found == nullptr || std::find(expanding_.begin(), expanding_.end(), found) != expanding_.end()) return 1;
        expanding_.push_back(found);
        for (uint32_t i = 0; i < found->cellCount; ++i) ApplyAttribute(found->cells[i]);
        expanding_.pop_back();
        return 1;
    }
    if (cell.value.GetType() == VT_ATOM && scope_ != nullptr) {
        ATTRIBUTE_CELL resolved = {VARIANT(), cell.atom};
        // A name that resolves is applied as the value it stands for; one that does not is applied
        // below as the atom itself.
        if (scope_->ResolveValue(cell.value.GetAtom(), resolved.value)) {
            const bool applied = Apply(resolved);
            resolved.value.Clear();
            return applied ? 1 : 0;
        }
    }
    return Apply(cell) ? 1 : 0;
}

void ATTRIBUTE_APPLIER::ApplyAttributeSet(const DEFINITION_CHAIN& chain, ATTRIBUTE_APPLY_SCRATCH& scratch) {
    const int32_t base = scratch.Collect(chain);
    // By index from this call's base: a nested chain may grow the stack.
    for (int32_t slot = base; slot < scratch.GetStackCount(); ++slot) {
        const ATTRIBUTE_CELL* cell = scratch.GetSlot(slot);
        if (cell != nullptr) ApplyAttribute(*cell);
    }
    scratch.PopTo(base);
}

void ApplyAttributeList(ATTRIBUTE_APPLIER& applier, const ATTRIBUTE_CELL* cells, int32_t count) {
    if (cells == nullptr) return;
    for (int32_t i = 0; i < count; ++i) applier.ApplyAttribute(cells[i]);
}

const ATTRIBUTE_CELL* AttributeList_Find(const ATTRIBUTE_CELL* cells, int32_t count, uint32_t property) {
    if (cells == nullptr) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (cells[i].atom == property) return &cells[i];
    }
    return nullptr;
}

int32_t ApplyMerged(const STYLE_MERGE_WORKSET& workset, ATTRIBUTE_APPLIER& applier, DYNAMIC_OBJECT* object) {
    if (object == nullptr) return 0;
    int32_t result = 0;
    // Runs from the last entry to the first, so with 3 entries the order is 2, 1, 0 and the answer
    // is entry 0's; an empty workset gives 0.
    for (size_t i = workset.entries.size(); i-- > 0;) {
        const STYLE_MERGE_WORKSET::ENTRY& entry = workset.entries[i];
        // The old binding goes first, so that the removal cannot hit one that the declaration
        // sets.
        if (entry.removeBinding) applier.RemoveBinding(entry.atom);
        if (entry.declaration != nullptr) {
            result = applier.ApplyAttribute(*entry.declaration);
        } else {
            // No declaration is given for the property, so it gets the workset's empty value.
            ATTRIBUTE_CELL reset;
            reset.value.InitBorrowed(workset.emptyValue);
            reset.atom = entry.atom;
            result = applier.ApplyAttribute(reset);
        }
    }
    return result;
}
