// VARIABLE_MODEL_VIEWER: keeps a UI variable's value equal to one model's
// value. The load marks the variable as loading, so the change it makes is
// not written back into the model (the variable's change handler still
// runs). BindVariableToModel puts such a viewer in the variable's watch
// record, or removes the binding when the path has no model.
#pragma once

#include "basic/viewer.h"

#include <cstdint>

class VALUE_OBJECT;

class VARIABLE_MODEL_VIEWER : public VIEWER {
public:
    // The variable is borrowed: its watch record owns the viewer.
    explicit VARIABLE_MODEL_VIEWER(VALUE_OBJECT* variable) : variable_(variable) {}
    ~VARIABLE_MODEL_VIEWER() override;
    void SetModel(IMODEL* model) override;
    IMODEL* GetModel() override;
    int32_t GetModelKind() override;
    // Loads the variable's value from the model.
    void Update() override;

private:
    VALUE_OBJECT* variable_;
};

// No second model kind.
constexpr int32_t NO_SECOND_MODEL_KIND = -1;

// Looks the path up quietly as a model of `kind`, else of `secondKind`
// (which sets the variable's TEXT_WIDTH_SWAP mark), and when that finds
// nothing, or without a second kind, through FindModelByPath for `kind`
// (which logs a miss and answers "model_exists:" paths). A found model gets
// a new viewer, attached at once, as the variable's binding. Without a
// model the variable's binding is removed. True when bound.
bool BindVariableToModel(VALUE_OBJECT* variable, const char* path, int32_t kind, int32_t secondKind);
