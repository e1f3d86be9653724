// OBJECT_SLOT_MODEL: an untyped model that names one UI object or none
// (not owned), as OBJECT_MODEL does, but whose owner can change the
// object: a change notifies the viewers. Scripts cannot set it.
#pragma once

#include "basic/untyped_model.h"

class DYNAMIC_OBJECT;

class OBJECT_SLOT_MODEL : public UNTYPED_MODEL {
public:
    bool IsValid() override { return object_ != nullptr; }
    // Itself for kind 0, null for any other kind.
    IMODEL* AsKind(int32_t kind) override;
    bool HoldsValue() override { return true; }
    // The object as an object variant, nil without one.
    void GetValue(VARIANT& out) override;
    void SetValue(const VARIANT&) override {}

    DYNAMIC_OBJECT* Get() const { return object_; }
    // Notifies when the object differs.
    void Set(DYNAMIC_OBJECT* object);

private:
    DYNAMIC_OBJECT* object_ = nullptr;
};
