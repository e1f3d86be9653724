#include "ui/elements/element_attribute_applier.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "ui/description/expression_binding.h"
#include "ui/elements/kvui_object.h"

ELEMENT_ATTRIBUTE_APPLIER::ELEMENT_ATTRIBUTE_APPLIER(KVUI_NAMESPACE* scope, KVUI_OBJECT* element)
    : ATTRIBUTE_APPLIER(scope, element), element_(element) {}

bool ELEMENT_ATTRIBUTE_APPLIER::Apply(const ATTRIBUTE_CELL& cell) {
    if (element_ == nullptr) return false;
    const uint8_t type = cell.value.GetType();
    if (type == VT_MODEL_PATH || type == VT_MODEL || type == VT_CODE) {
        std::unique_ptr<VIEWER> binding = CreateBindingForValue(cell.value, element_, cell.atom, GetScope(), false);
        if (binding != nullptr) element_->SetBinding(std::move(binding), cell.atom);
        return true;
    }
    return element_->SetProperty(cell.atom, cell.value);
}

void ELEMENT_ATTRIBUTE_APPLIER::RemoveBinding(uint32_t property) {
    if (element_ != nullptr) element_->RemoveBinding(property);
}

bool LAYER_ATTRIBUTE_APPLIER::Apply(const ATTRIBUTE_CELL& cell) {
    static const uint32_t typeAtom = GetGlobalAtomTable()->Intern("TYPE", false);
    if (!typeSkipped_ && cell.atom == typeAtom) {
        typeSkipped_ = true;
        return true;
    }
    return ELEMENT_ATTRIBUTE_APPLIER::Apply(cell);
}
