/*
 * Routes property reads and writes of a user-defined element to the value its body declares under
 * that name, and to COMMON when there is no body or no such value.
 */
#include "ui/lists/factory/binding_element.h"

#include "basic/variant.h"
#include "ui/elements/property_value.h"

BINDING_ELEMENT::BINDING_ELEMENT(KVUI_LAYER* ownerLayer, const PARSE_NODE* definition)
    : COMMON(ownerLayer), definition_(definition) {
    SetFlags(DEFINED_ELEMENT);
}

BINDING_ELEMENT::~BINDING_ELEMENT() { SetBody(nullptr); }

void BINDING_ELEMENT::SetBody(ELEMENT_GROUP* body) {
    // The member is switched before the old body is released, so code run by that release already
    // meets the new one.
    ELEMENT_GROUP* old = body_;
    body_ = body;
    if (old != nullptr) old->Release();
}

bool BINDING_ELEMENT::GetProperty(uint32_t member, VARIANT& out) {
    if (PROPERTY_VALUE* declared = body_ != nullptr ? body_->FindDeclaredProperty(member) : nullptr) {
        declared->GetValue(out);
        return true;
    }
    return COMMON::GetProperty(member, out);
}

bool BINDING_ELEMENT::SetProperty(uint32_t member, const VARIANT& value) {
    if (PROPERTY_VALUE* declared = body_ != nullptr ? body_->FindDeclaredProperty(member) : nullptr) {
        declared->Assign(value);
        return true;
    }
    return COMMON::SetProperty(member, value);
}
