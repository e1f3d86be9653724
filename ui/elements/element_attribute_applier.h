// ELEMENT_ATTRIBUTE_APPLIER: applies attributes to an element. A model
// path, a model or an expression becomes the element's binding of the
// property (made unsubscribed); any other value goes to the element's
// set-property operation. Removing a binding is the element's.
#pragma once

#include "ui/description/attribute_applier.h"

class COMMON;

class ELEMENT_ATTRIBUTE_APPLIER : public ATTRIBUTE_APPLIER {
public:
    // Both borrowed: they outlive the applier.
    ELEMENT_ATTRIBUTE_APPLIER(KVUI_NAMESPACE* scope, COMMON* element);

    bool Apply(const ATTRIBUTE_CELL& cell) override;
    void RemoveBinding(uint32_t property) override;

private:
    COMMON* element_;
};
