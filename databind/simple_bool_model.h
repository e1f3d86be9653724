// SIMPLE_BOOL_MODEL: a small flag model (kind 2) with no hook, no validity
// and no read-only flag; it is the validity model of the value models. It
// has a type id of its own.
#pragma once

#include "basic/some_model.h"

class SIMPLE_BOOL_MODEL : public SOME_MODEL<bool, MODEL_KIND_BOOL> {
public:
    explicit SIMPLE_BOOL_MODEL(bool value = false) : value_(value) {}

    int32_t GetTypeId() override { return GetStaticTypeId(); }
    bool Get() override { return value_; }
    // Nothing when equal; else stores and notifies the viewers.
    void Set(bool value) override;

    static int32_t GetStaticTypeId();

private:
    bool value_;
};
