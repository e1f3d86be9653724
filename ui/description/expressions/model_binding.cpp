/*
 * Update loads the bound model's value into a temporary variant and stores that in the target's
 * property, while construction and destruction just take up and release the model.
 */
#include "ui/description/expressions/model_binding.h"

#include "basic/dynamic_object.h"
#include "basic/type_name.h"
#include "basic/variant.h"

MODEL_BINDING::MODEL_BINDING(IMODEL* model, DYNAMIC_OBJECT* target, uint32_t property)
    : target_(target), property_(property) {
    StoreModelInWord(model);
}

MODEL_BINDING::~MODEL_BINDING() { ReleaseBoundModel(); }

void MODEL_BINDING::Update() {
    IMODEL* model = GetModel();
    // With the model or target missing nothing is written, so the property keeps its last value.
    if (model == nullptr || target_ == nullptr) return;
    VARIANT value;
    value.LoadFromValue(model, false);
    target_->SetProperty(property_, value);
    value.Clear();
}

const TYPE_NAME& MODEL_BINDING::GetTypeName() const { return GetStaticTypeName(); }

bool MODEL_BINDING::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || VIEWER::IsA(name);
}

const TYPE_NAME& MODEL_BINDING::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("MODEL_BINDING");
    return name;
}
