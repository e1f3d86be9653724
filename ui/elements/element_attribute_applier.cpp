/*
 * Routes attribute cells to whatever stores them. The factory chooses by attachment: an element in
 * a row group has its attributes written through that group, any other gets them directly, as a
 * binding or a plain value. The layer variant filters the cells first and then takes the direct
 * path.
 */
#include "ui/elements/element_attribute_applier.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/elements/common.h"
#include "ui/elements/element_row.h"
#include "ui/elements/kvui_object.h"

ELEMENT_ATTRIBUTE_APPLIER::ELEMENT_ATTRIBUTE_APPLIER(KVUI_NAMESPACE* scope, KVUI_OBJECT* element)
    : ATTRIBUTE_APPLIER(scope, element), element_(element) {}

bool ELEMENT_ATTRIBUTE_APPLIER::Apply(const ATTRIBUTE_CELL& cell) {
    if (element_ == nullptr) return false;
    // A bindable value counts as handled even when no binding results, so it never reaches
    // SetProperty as a raw value.
    if (IsBindableValue(cell.value)) {
        std::unique_ptr<VIEWER> binding = CreateBindingForValue(cell.value, element_, cell.atom, GetScope(), false);
        if (binding != nullptr) element_->SetBinding(std::move(binding), cell.atom);
        return true;
    }
    return element_->SetProperty(cell.atom, cell.value);
}

void ELEMENT_ATTRIBUTE_APPLIER::RemoveBinding(uint32_t property) {
    if (element_ != nullptr) element_->RemoveBinding(property);
}

bool ROW_ATTRIBUTE_APPLIER::Apply(const ATTRIBUTE_CELL& cell) {
    // Bindable values are passed to the row group as they are; no binding is created here.
    return row_.WriteRowAttribute(GetTarget(), cell.atom, cell.value);
}

void ROW_ATTRIBUTE_APPLIER::RemoveBinding(uint32_t property) { row_.RemoveRowAttribute(GetTarget(), property); }

std::unique_ptr<ATTRIBUTE_APPLIER> MakeElementAttributeApplier(KVUI_NAMESPACE* scope, COMMON& element) {
    const ELEMENT_ATTACHMENT* attachment = element.GetAttachment();
    if (attachment != nullptr && attachment->rowGroup != nullptr) {
        return std::make_unique<ROW_ATTRIBUTE_APPLIER>(scope, *attachment->rowGroup, &element);
    }
    return std::make_unique<ELEMENT_ATTRIBUTE_APPLIER>(scope, &element);
}

bool LAYER_ATTRIBUTE_APPLIER::Apply(const ATTRIBUTE_CELL& cell) {
    static const uint32_t typeAtom = GetGlobalAtomTable()->Intern("TYPE", false);
    // Only the first TYPE cell is swallowed. The flag belongs to the applier, so a later TYPE cell
    // on the same applier is applied like any other attribute.
    if (!typeSkipped_ && cell.atom == typeAtom) {
        typeSkipped_ = true;
        return true;
    }
    return ELEMENT_ATTRIBUTE_APPLIER::Apply(cell);
}
