/*
 * A parameter gets its value in one of three ways: through a binding made from a model path, model
 * or code definition, by copying the definition, or by running the compiled expression once. All
 * three end in SetValue.
 */
#include "ui/lists/groups/group_parameter.h"

#include "basic/variant.h"
#include "basic/variant_list.h"
#include "ui/description/expressions/expression_interpreter.h"

GROUP_PARAMETER::~GROUP_PARAMETER() {
    if (bound_ != nullptr) ReleaseBoundElement(*bound_);
}

void GROUP_PARAMETER::SetBoundElement(DYNAMIC_OBJECT* element, SHARED_CELL_ARRAY* cells) {
    // The old record goes through ReleaseBoundElement before the new one replaces it in the
    // pointer.
    if (bound_ != nullptr) ReleaseBoundElement(*bound_);
    bound_ = std::make_unique<BOUND_ELEMENT>();
    bound_->element.Assign(element);
    bound_->cells = cells;
}

bool GROUP_PARAMETER::IsBound() const {
    if (definition_ == nullptr) return false;
    const uint8_t type = definition_->GetType();
    return type == VT_MODEL_PATH || type == VT_MODEL || type == VT_CODE;
}

std::unique_ptr<VIEWER> GROUP_PARAMETER::CreateBinding(KVUI_NAMESPACE* nameSpace) {
    if (!IsBound()) return nullptr;
    auto binding = std::make_unique<PARAMETER_EXPRESSION_BINDING>(this);
    // Code is bound as an expression together with the namespace; a model path or model is bound
    // directly and the namespace is not used.
    if (definition_->GetType() == VT_CODE) {
        binding->SetExpression(definition_->GetList(), nameSpace, false);
    } else {
        binding->SetModelExpression(*definition_);
    }
    return binding;
}

void GROUP_PARAMETER::AssignDefinition() {
    if (definition_ != nullptr) SetValue(*definition_);
}

void GROUP_PARAMETER::EvaluateExpression(KVUI_NAMESPACE* nameSpace) {
    if (expression_.Get() == nullptr) return;
    VARIANT result;
    ::EvaluateExpression(result, expression_.Get(), nameSpace, nullptr);
    SetValue(result);
    result.Clear();
}

void PARAMETER_EXPRESSION_BINDING::Update() {
    VARIANT result;
    Evaluate(result);
    if (parameter_ != nullptr) parameter_->SetValue(result);
    result.Clear();
}
