// ELEMENT_ATTRIBUTE_APPLIER: applies attributes to an element (or any UI
// object). A model path, a model or an expression becomes the object's
// binding of the property (made unsubscribed); any other value goes to
// the object's set-property operation. Removing a binding is the object's.
//
// LAYER_ATTRIBUTE_APPLIER: the same for a layer made from a description,
// except that the first TYPE attribute it meets is skipped: it chose the
// layer's type. A later TYPE is applied.
#pragma once

#include "ui/description/attribute_applier.h"

class KVUI_OBJECT;

class ELEMENT_ATTRIBUTE_APPLIER : public ATTRIBUTE_APPLIER {
public:
    // Both borrowed: they outlive the applier.
    ELEMENT_ATTRIBUTE_APPLIER(KVUI_NAMESPACE* scope, KVUI_OBJECT* element);

    bool Apply(const ATTRIBUTE_CELL& cell) override;
    void RemoveBinding(uint32_t property) override;

private:
    KVUI_OBJECT* element_;
};

class LAYER_ATTRIBUTE_APPLIER : public ELEMENT_ATTRIBUTE_APPLIER {
public:
    LAYER_ATTRIBUTE_APPLIER(KVUI_NAMESPACE* scope, KVUI_OBJECT* layer) : ELEMENT_ATTRIBUTE_APPLIER(scope, layer) {}

    bool Apply(const ATTRIBUTE_CELL& cell) override;

private:
    bool typeSkipped_ = false;
};
