/*
 * Turns attribute cells into state on a target object, the value's type deciding between a lasting
 * binding and a single property set.
 */
#include "ui/description/attribute_applier.h"

#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "ui/description/expression_binding.h"
#include "ui/description/property_bindings.h"

#include <memory>

bool ATTRIBUTE_APPLIER::Apply(const ATTRIBUTE_CELL& cell) {
    if (target_ == nullptr) return false;
    const uint8_t type = cell.value.GetType();
    if (type == VT_MODEL_PATH || type == VT_MODEL || type == VT_CODE) {
        std::unique_ptr<VIEWER> binding = CreateBindingForValue(cell.value, target_, cell.atom, scope_, false);
        // Ownership of the binding moves to the registry; a null one is not registered.
        if (binding != nullptr) GetPropertyBindings()->Set(target_, std::move(binding), cell.atom);
        return true;
    }
    return target_->SetProperty(cell.atom, cell.value);
}

void ApplyAttributeList(ATTRIBUTE_APPLIER& applier, const ATTRIBUTE_CELL* cells, int32_t count) {
    if (cells == nullptr) return;
    // Each result is dropped, so a refused cell does not stop those after it.
    for (int32_t i = 0; i < count; ++i) applier.Apply(cells[i]);
}
