// ELEMENT_ATTRIBUTE_APPLIER: applies attributes to an element (or any UI
// object). A model path, a model or an expression becomes the object's
// binding of the property (made unsubscribed); any other value goes to
// the object's set-property operation. Removing a binding is the object's.
//
// ROW_ATTRIBUTE_APPLIER: writes to a member of a row group through the
// row (ELEMENT_ROW): it places them by its origin or keeps them in the
// member's cells; removing a binding drops the member's kept value.
// MakeElementAttributeApplier picks it for an element that is a row member.
//
// LAYER_ATTRIBUTE_APPLIER: the same for a layer made from a description,
// except that the first TYPE attribute it meets is skipped: it chose the
// layer's type. A later TYPE is applied.
#pragma once

#include "ui/description/markup/attribute_applier.h"

#include <memory>

class COMMON;
class ELEMENT_ROW;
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

class ROW_ATTRIBUTE_APPLIER : public ATTRIBUTE_APPLIER {
public:
    // All borrowed: they outlive the applier.
    ROW_ATTRIBUTE_APPLIER(KVUI_NAMESPACE* scope, ELEMENT_ROW& row, DYNAMIC_OBJECT* member)
        : ATTRIBUTE_APPLIER(scope, member), row_(row) {}

    bool Apply(const ATTRIBUTE_CELL& cell) override;
    void RemoveBinding(uint32_t property) override;

private:
    ELEMENT_ROW& row_;
};

// The writer of attributes to the element: through its row group when it
// is a row member, else its own.
std::unique_ptr<ATTRIBUTE_APPLIER> MakeElementAttributeApplier(KVUI_NAMESPACE* scope, COMMON& element);

class LAYER_ATTRIBUTE_APPLIER : public ELEMENT_ATTRIBUTE_APPLIER {
public:
    LAYER_ATTRIBUTE_APPLIER(KVUI_NAMESPACE* scope, KVUI_OBJECT* layer) : ELEMENT_ATTRIBUTE_APPLIER(scope, layer) {}

    bool Apply(const ATTRIBUTE_CELL& cell) override;

private:
    bool typeSkipped_ = false;
};
