// FORWARDING_PROXY: an object that stands in for another one when methods
// are called: "refresh" goes to the refresh target (and always answers 0,
// no results), every other method to the target with its answer. It keeps
// a reference to each target. Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>

class FORWARDING_PROXY : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // Either target may be null: a call meant for it then does nothing
    // ("refresh" still answers 0, other methods NO_SUCH_METHOD).
    FORWARDING_PROXY(DYNAMIC_OBJECT* target, DYNAMIC_OBJECT* refreshTarget);

    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    DYNAMIC_OBJECT* GetTarget() const { return target_.Get(); }
    DYNAMIC_OBJECT* GetRefreshTarget() const { return refreshTarget_.Get(); }

private:
    DYNAMIC_OBJECT_REF target_;
    DYNAMIC_OBJECT_REF refreshTarget_;
};
