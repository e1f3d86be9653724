// The built-ins over references: invert toggles what a reference names,
// observe watches models without reading them, exists tests models and
// members.
#include "ui/description/expressions/builtin_runtime.h"

#include "basic/dynamic_object.h"
#include "basic/imodel.h"
#include "basic/value_object.h"
#include "databind/multi_viewer.h"
#include "ui/description/expressions/expression_compiler.h"
#include "ui/description/expressions/expression_words.h"
#include "ui/description/expressions/ui_variable.h"

#include <cstring>

namespace {

bool IsModelCell(const VARIANT& cell) { return cell.GetType() == VT_MODEL_PATH || cell.GetType() == VT_MODEL; }

// Null unless the cell is a member reference with an object behind it, so callers can use the
// object without a further check.
const MEMBER_REFERENCE* AsMemberReference(const VARIANT& cell) {
    if (cell.GetType() != VT_MEMBER_REF) return nullptr;
    const auto* reference = reinterpret_cast<const MEMBER_REFERENCE*>(cell.GetPayload());
    return reference != nullptr && reference->object != nullptr ? reference : nullptr;
}

VALUE_OBJECT* AsVariable(const VARIANT& cell) {
    if (cell.GetType() != VT_OBJECT || cell.GetObject() == nullptr) return nullptr;
    // The kind is tested before the cast, so a value object of another kind is not treated as a
    // variable.
    if (cell.GetObject()->GetKind() != UI_VARIABLE::KIND) return nullptr;
    return dynamic_cast<VALUE_OBJECT*>(cell.GetObject());
}

// 1 for a false value, 0 for a true one.
int32_t Negation(const VARIANT& value) { return value.ToBool() ? 0 : 1; }

// The argument's trailing member access yields a property reference; the
// call itself is emitted.
class MEMBER_REFERENCE_BUILTIN : public BUILTIN_FUNCTION {
public:
    bool Compile(EXPRESSION_COMPILER& compiler, int32_t first, int32_t& /*count*/) override {
        // Only the argument's code is flagged, and the count is left as it is, so the call still
        // runs at run time with the reference as its argument.
        compiler.FlagOperators(first, compiler.OutputEnd(), 1);
        return true;
    }
};

class INVERT_BUILTIN : public MEMBER_REFERENCE_BUILTIN {
public:
    bool WantsReferences() const override { return true; }
    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        // Any count other than one changes nothing. The argument itself is not removed from the
        // stack in any case.
        if (count != 1 || stack.GetCount() == 0) return;
        const VARIANT* subject = &stack[stack.GetCount() - 1];
        VARIANT read;
        if (const MEMBER_REFERENCE* reference = AsMemberReference(*subject)) {
            // A member that cannot be read is left unwritten.
            if (!reference->object->GetProperty(reference->member, read)) return;
            if (!IsModelCell(read)) {
                VARIANT negated;
                // The result is always the int 0 or 1, so a property holding 1 becomes 0 and then
                // 1 again, while another true value is not restored by a second call.
                negated.SetInt(Negation(read));
                reference->object->SetProperty(reference->member, negated);
                read.Clear();
                return;
            }
            // The property holds a model, so the model's value is toggled below and the property
            // keeps pointing to it. The subject now points into read, which must therefore stay
            // filled until the end.
            subject = &read;
        }
        if (VALUE_OBJECT* variable = AsVariable(*subject)) {
            // The variable's value is changed in place; the right side is computed before the cell
            // is overwritten.
            variable->GetValue().SetInt(Negation(variable->GetValue()));
        } else if (IMODEL* model = IsModelCell(*subject) ? subject->GetModel() : nullptr) {
            // A model is toggled by loading its current value, negating that and storing the
            // result back.
            VARIANT value;
            value.LoadFromValue(model, false);
            VARIANT negated;
            negated.SetInt(Negation(value));
            negated.StoreToValue(model, false);
            value.Clear();
        }
        read.Clear();
    }
};

// Adds the models of its arguments to the evaluation's viewer; leaves no
// value.
class OBSERVE_BUILTIN : public BUILTIN_FUNCTION {
public:
    bool WantsReferences() const override { return true; }
    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        const int32_t first = FirstArgumentIndex(stack, count);
        // Without arguments there is nothing to watch or to erase.
        if (first < 0) return;
        for (int32_t i = first; i < stack.GetCount(); ++i) {
            IMODEL* model = IsModelCell(stack[i]) ? stack[i].GetModel() : nullptr;
            // Arguments that are not models, and evaluations without a viewer, are passed over
            // silently; the arguments are still removed below.
            if (model != nullptr && stack.GetViewer() != nullptr) stack.GetViewer()->AddModel(model);
        }
        // No result is pushed, so the stack ends up shorter by the number of arguments.
        stack.EraseIndices(first, stack.GetCount());
    }
    bool Compile(EXPRESSION_COMPILER& /*compiler*/, int32_t /*first*/, int32_t& /*count*/) override { return true; }
};

// The argument is kept a reference as well, so that a model path reaches
// the test instead of the model's value.
class EXISTS_BUILTIN : public MEMBER_REFERENCE_BUILTIN {
public:
    bool Compile(EXPRESSION_COMPILER& compiler, int32_t first, int32_t& count) override {
        // The flagging must come first, as its range runs to the current output end and would
        // otherwise take in the operator emitted next.
        MEMBER_REFERENCE_BUILTIN::Compile(compiler, first, count);
        // The count stays 1, so the call is still emitted after this operator and receives the
        // reference.
        if (count == 1) compiler.EmitOperator(OP_KEEP_REFERENCE);
        return true;
    }
    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        if (count != 1 || stack.GetCount() == 0) return;
        VARIANT& value = stack[stack.GetCount() - 1];
        // The test reads the argument before SetInt overwrites the same cell with the answer, so
        // the stack height does not change.
        value.SetInt(Exists(value) ? 1 : 0);
    }

private:
    static bool Exists(const VARIANT& value) {
        // A model path counts as existing only when it leads to a model; the model's value plays
        // no part.
        if (IsModelCell(value)) return value.GetModel() != nullptr;
        const MEMBER_REFERENCE* reference = AsMemberReference(value);
        // A plain value, being neither a model nor a member reference, gives 0 even when it is not
        // empty.
        if (reference == nullptr) return false;
        const uint32_t capability = reference->object->QueryCapability(reference->member);
        // A member that reports itself readable or callable is accepted without fetching it, so a
        // method exists too although it is not read as a property.
        if ((capability & (DYNAMIC_OBJECT::CAN_READ | DYNAMIC_OBJECT::CAN_CALL)) != 0) return true;
        VARIANT read;
        // Last resort for an object that reports neither capability but still answers for the
        // member: a successful read counts as existing, whatever the value is.
        const bool answered = reference->object->GetProperty(reference->member, read);
        read.Clear();
        return answered;
    }
};

}  // namespace

// A name added here also needs its own entry in BuildBuiltinFunctionTable, since expressions find
// built-ins only through that table.
std::unique_ptr<BUILTIN_FUNCTION> NewReferenceBuiltin(const char* name) {
    if (std::strcmp(name, "invert") == 0) return std::make_unique<INVERT_BUILTIN>();
    if (std::strcmp(name, "observe") == 0) return std::make_unique<OBSERVE_BUILTIN>();
    if (std::strcmp(name, "exists") == 0) return std::make_unique<EXISTS_BUILTIN>();
    return nullptr;
}
