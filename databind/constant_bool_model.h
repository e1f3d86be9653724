// CONSTANT_BOOL_MODEL: a flag model whose value never changes. It records
// no viewer: adding one with updateNow only updates it once. The shared
// instances TRUE_MODEL and FALSE_MODEL live for the whole run.
#pragma once

#include "basic/some_model.h"

class CONSTANT_BOOL_MODEL : public SOME_MODEL<bool, MODEL_KIND_BOOL> {
public:
    explicit CONSTANT_BOOL_MODEL(bool value) : value_(value) {}

    void AddViewer(VIEWER* viewer, bool updateNow) override;
    void RemoveViewer(VIEWER*) override {}
    bool Get() override { return value_; }
    void Set(bool) override {}

private:
    const bool value_;
};

extern CONSTANT_BOOL_MODEL TRUE_MODEL;
extern CONSTANT_BOOL_MODEL FALSE_MODEL;

// TRUE_MODEL for a non-zero flag, else FALSE_MODEL.
CONSTANT_BOOL_MODEL* GetConstantBoolModel(int32_t flag);
