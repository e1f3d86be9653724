// UNTYPED_MODEL: the base of models of kind 0, whose value is exchanged as
// a VARIANT. The base holds no value and has no members (it answers an
// empty enumerator).
#pragma once

#include "basic/imodel.h"

class VARIANT;

class UNTYPED_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_GENERIC; }
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override;

    virtual bool HoldsValue();
    // Assigns the value to `out` (a live variant); nil without a value.
    virtual void GetValue(VARIANT& out);
    virtual void SetValue(const VARIANT& value);
};
