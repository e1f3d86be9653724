// OBJECT_MODEL: an untyped model that stands for a dynamic object (not
// owned). It is valid while it has one; its value refers to the object and
// cannot be set by scripts. Its owner may change the object: viewers are
// told when it differs.
#pragma once

#include "basic/untyped_model.h"

class DYNAMIC_OBJECT;

class OBJECT_MODEL : public UNTYPED_MODEL {
public:
    explicit OBJECT_MODEL(DYNAMIC_OBJECT* object = nullptr) : object_(object) {}

    bool IsValid() override { return object_ != nullptr; }
    // Itself for kind 0, null for any other kind.
    IMODEL* AsKind(int32_t kind) override;
    bool HoldsValue() override { return true; }
    // The object as a type 6 variant (a reference taken), nil without one.
    void GetValue(VARIANT& out) override;
    void SetValue(const VARIANT&) override {}

    DYNAMIC_OBJECT* GetObject() const { return object_; }
    // Notifies the viewers when the object differs.
    void SetObject(DYNAMIC_OBJECT* object);

private:
    DYNAMIC_OBJECT* object_;
};
