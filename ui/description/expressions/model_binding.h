// MODEL_BINDING: a property that follows one model. While attached, every
// change of the model is read into a value and stored into the bound
// object's property; attaching stores the model's current value at once.
// The binding neither owns its model (a dying model unbinds it) nor holds
// a reference to its object (the binding registry deletes the bindings of
// a dying object).
#pragma once

#include "basic/viewer.h"

#include <cstdint>

class DYNAMIC_OBJECT;

class MODEL_BINDING : public VIEWER {
public:
    MODEL_BINDING(IMODEL* model, DYNAMIC_OBJECT* target, uint32_t property);
    ~MODEL_BINDING() override;

    void SetModel(IMODEL* model) override { ReplaceBoundModel(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    // The model's value into the target's property.
    void Update() override;
    const TYPE_NAME& GetTypeName() const override;
    bool IsA(const TYPE_NAME& name) const override;

    static const TYPE_NAME& GetStaticTypeName();

    DYNAMIC_OBJECT* GetTarget() const { return target_; }
    uint32_t GetProperty() const { return property_; }

private:
    DYNAMIC_OBJECT* target_;
    uint32_t property_;
};
