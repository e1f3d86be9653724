// VARIANT_MODEL: an untyped model holding one VARIANT. SetValue notifies
// the viewers only when the assignment changed the stored value.
#pragma once

#include "basic/untyped_model.h"
#include "basic/variant.h"

class VARIANT_MODEL : public UNTYPED_MODEL {
public:
    VARIANT_MODEL() = default;
    // Releases the value, then the viewers are told the model is gone.
    ~VARIANT_MODEL() override;

    // Itself for kind 0, null for any other kind.
    IMODEL* AsKind(int32_t kind) override;
    bool HoldsValue() override { return true; }
    void GetValue(VARIANT& out) override;
    void SetValue(const VARIANT& value) override;

private:
    VARIANT value_;
};
