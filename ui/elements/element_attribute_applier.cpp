#include "ui/elements/element_attribute_applier.h"

#include "basic/variant.h"
#include "ui/description/expression_binding.h"
#include "ui/elements/common.h"

ELEMENT_ATTRIBUTE_APPLIER::ELEMENT_ATTRIBUTE_APPLIER(KVUI_NAMESPACE* scope, COMMON* element)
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
