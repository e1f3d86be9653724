/*
 * Keeps an object's property or a value object in step with an expression. A binding holds a block
 * of code; Update runs it through Evaluate, which passes the binding to the interpreter and renews
 * the set of models it is registered with, then stores the result in the target. The set is
 * therefore rebuilt at each run, as a different branch may read other models. The Create functions
 * choose a binding for a value, and BindPropertyToModel also replaces the one registered for that
 * property.
 */
#include "ui/description/expressions/expression_binding.h"

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/text_types.h"
#include "basic/type_name.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "databind/model_path.h"
#include "ui/description/expressions/code_binding.h"
#include "ui/description/expressions/condition_text.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/expressions/model_binding.h"
#include "ui/description/expressions/property_bindings.h"

#include <cstring>
#include <vector>

namespace {

constexpr char MODEL_EXISTS_PREFIX[] = "model_exists:";

bool IsModelReference(const VARIANT& value) {
    return value.GetType() == VT_MODEL_PATH || value.GetType() == VT_MODEL;
}

void SetIntProperty(DYNAMIC_OBJECT* object, uint32_t property, int32_t number) {
    VARIANT value;
    value.SetInt(number);
    object->SetProperty(property, value);
}

}  // namespace

// The code pointer is never null: it starts with the shared empty block and SetCode goes back to
// it, so Release and Share need no test.
EXPRESSION_BINDING::EXPRESSION_BINDING() : code_(VARIANT_LIST::GetEmpty()) {}

EXPRESSION_BINDING::~EXPRESSION_BINDING() {
    // Leaves the models before the code is released, so none of them still refers to this binding.
    Detach();
    code_->Release();
}

// Takes over the caller's reference to the block. A null block, as after a failed allocation,
// becomes the empty one. The binding is left detached and has to be attached again to follow the
// new code.
void EXPRESSION_BINDING::SetCode(VARIANT_LIST* code) {
    Detach();
    code_->Release();
    code_ = code != nullptr ? code : VARIANT_LIST::GetEmpty();
}

void EXPRESSION_BINDING::SetExpression(const VARIANT_LIST* cells, KVUI_NAMESPACE* nameSpace, bool shallow) {
    BINDING_CONTEXT context;
    context.nameSpace = nameSpace;
    context.borrow = shallow;
    SetCode(BindCompiledCode(cells, context));
}

void EXPRESSION_BINDING::SetCondition(const char* text) {
    VARIANT_ARRAY cells;
    CompileConditionText(text, cells);
    SetCode(cells.ToList());
}

// Makes code of a single cell. A path whose model does not exist is kept as a path; any other
// value without a model leaves the cell as allocated.
void EXPRESSION_BINDING::SetModelExpression(const VARIANT& modelReference) {
    VARIANT_LIST* code = VARIANT_LIST::Allocate(1);
    if (code != nullptr) {
        VARIANT& cell = code->GetItems()[0];
        if (IMODEL* model = modelReference.GetModel()) {
            cell.SetPointer(model);
        } else if (modelReference.GetType() == VT_MODEL_PATH) {
            cell.Assign(modelReference);
        }
    }
    SetCode(code);
}

void EXPRESSION_BINDING::Attach() {
    if (IsAttached()) return;
    MULTI_VIEWER::Attach();
    // The first run is what finds the models. Update calls Evaluate, which detaches, collects the
    // set and registers again.
    if (GetModels().empty()) Update();
}

void EXPRESSION_BINDING::Detach() {
    MULTI_VIEWER::Detach();
    // Empty the set; the models are no longer registered with.
    const std::vector<IMODEL*> models = GetModels();
    // Walks over a copy, because RemoveModel changes the set that GetModels returns.
    for (IMODEL* model : models) MULTI_VIEWER::RemoveModel(model);
}

void EXPRESSION_BINDING::Evaluate(VARIANT& result) {
    // Remembered before Detach, so that a binding evaluated while detached stays so. The base
    // class Attach is used at the end, since this class's own would call Update again without end
    // for an expression that reads no model.
    const bool attached = IsAttached();
    Detach();
    // The code stays alive while it runs, whatever the update does to the
    // binding's code meanwhile.
    VARIANT_LIST* code = code_->Share();
    EvaluateExpression(result, code, nullptr, this);
    code->Release();
    // Registers with the new set; an empty set is not evaluated again.
    if (attached) MULTI_VIEWER::Attach();
}

const TYPE_NAME& EXPRESSION_BINDING::GetTypeName() const { return GetStaticTypeName(); }

bool EXPRESSION_BINDING::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || VIEWER::IsA(name);
}

const TYPE_NAME& EXPRESSION_BINDING::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("EXPRESSION_BINDING");
    return name;
}

void PROPERTY_BINDING::Update() {
    VARIANT value;
    Evaluate(value);
    // The expression runs even without a target, so the set of models is still renewed.
    if (target_ != nullptr) target_->SetProperty(property_, value);
    value.Clear();
}

void VALUE_BINDING::Update() {
    VARIANT value;
    Evaluate(value);
    if (target_ != nullptr) {
        VARIANT& held = target_->GetValue();
        // A watched value tells its object itself.
        if (held.Assign(value) && !held.IsWatched()) VALUE_OBJECT::NotifyChanged(target_);
    }
    value.Clear();
}

std::unique_ptr<VIEWER> CreateBindingForValue(const VARIANT& value, DYNAMIC_OBJECT* target, uint32_t property,
                                              KVUI_NAMESPACE* nameSpace, bool shallow) {
    // A single model needs no expression code, so it gets the simpler binding. For a value that is
    // neither a model nor code the result is null, and the caller has to store the value itself.
    if (IsModelReference(value)) return std::make_unique<MODEL_BINDING>(value.GetModel(), target, property);
    if (value.GetType() != VT_CODE) return nullptr;
    auto binding = std::make_unique<PROPERTY_BINDING>(target, property);
    binding->SetExpression(value.GetList(), nameSpace, shallow);
    return binding;
}

std::unique_ptr<VALUE_BINDING> CreateValueBinding(const VARIANT& value, VALUE_OBJECT* target,
                                                  KVUI_NAMESPACE* nameSpace, bool shallow) {
    if (!IsModelReference(value) && value.GetType() != VT_CODE) return nullptr;
    auto binding = std::make_unique<VALUE_BINDING>(target);
    if (IsModelReference(value)) {
        // A model is wrapped as one-cell code here, so both kinds of value share the same binding
        // class.
        binding->SetModelExpression(value);
    } else {
        binding->SetExpression(value.GetList(), nameSpace, shallow);
    }
    return binding;
}

void BindPropertyToModel(DYNAMIC_OBJECT* object, const VARIANT& value, uint32_t property, int32_t fallback) {
    if (object == nullptr) return;
    PROPERTY_BINDINGS* registry = GetPropertyBindings();
    // The old binding goes first, whatever the new value is; otherwise it could later overwrite a
    // constant set below.
    registry->Remove(object, property);
    switch (value.GetType()) {
    case VT_TEXT:
    case VT_WTEXT: {
        const CSTRING text =
            value.GetType() == VT_WTEXT ? WideToLatin1(value.GetWText()) : CSTRING::ConstructCopy(value.GetText());
        if (text.GetLength() == 0) {
            SetIntProperty(object, property, fallback);
        } else if (std::strncmp(text.GetText(), MODEL_EXISTS_PREFIX, sizeof MODEL_EXISTS_PREFIX - 1) == 0) {
            // The path lookup answers the existence query with a true or
            // false model; set once, never followed.
            VARIANT exists;
            // The whole text, prefix included, is passed as the path.
            exists.LoadFromValue(FindModelByPath(text.GetText(), 0, 1), false);
            SetIntProperty(object, property, exists.ToBool() ? 1 : 0);
            exists.Clear();
        } else {
            auto binding = std::make_unique<PROPERTY_BINDING>(object, property);
            binding->SetCondition(text.GetText());
            // The registry takes over the binding; an empty text never gets this far, as it sets
            // the fallback above.
            registry->Set(object, std::move(binding), property);
        }
        return;
    }
    case VT_MODEL_PATH:
    case VT_MODEL:
        if (IMODEL* model = value.GetModel()) {
            registry->Set(object, std::make_unique<MODEL_BINDING>(model, object, property), property);
        } else {
            SetIntProperty(object, property, fallback);
        }
        return;
    case VT_NIL:
        SetIntProperty(object, property, fallback);
        return;
    // For other types the old binding is gone, but the property keeps its present value.
    default:
        return;
    }
}

// Runs the binding's code without passing the binding along, so its set of models and its target
// stay as they are.
void EvaluateBindingCells(const EXPRESSION_BINDING& binding, VARIANT& result) {
    EvaluateExpression(result, binding.GetCode(), nullptr, nullptr);
}
