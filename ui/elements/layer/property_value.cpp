/*
 * Holds the values a layer declares and carries changes to them. An ordinary write goes through
 * Assign, which asks the setter handler, stores and notifies; StoreDirect leaves out the question
 * and serves plain VALUE attributes and INIT_VALUE results. While a handler runs, the guard's two
 * flags link the steps: a nested write is let in, and its notification cancels the value still
 * being asked about. Declare builds values and bindings from a node, and the bindings stay idle
 * until Subscribe.
 */
#include "ui/elements/layer/property_value.h"

#include "basic/atom_table.h"
#include "basic/variant_array.h"
#include "basic/viewer.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/parse_node.h"
#include "ui/elements/handler_frames.h"
#include "ui/elements/kvui_object.h"
#include "ui/description/markup/attribute_applier.h"

#include <cstring>

namespace {

uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

uint32_t AtomSetter() {
    static const uint32_t atom = Word("SETTER");
    return atom;
}
uint32_t AtomInitValue() {
    static const uint32_t atom = Word("INIT_VALUE");
    return atom;
}

}  // namespace

std::unique_ptr<PROPERTY_SETTER> BuildSetterBinding(const VARIANT& setter, const VARIANT& initValue,
                                                    KVUI_OBJECT* owner) {
    const bool hasHandler = setter.GetType() == VT_OBJECT && setter.GetObject() != nullptr;
    const bool hasInit = initValue.GetType() == VT_CODE;
    // One of the two is enough. A record with only an INIT_VALUE has an empty handler, so Check
    // allows the change.
    if (!hasHandler && !hasInit) return nullptr;
    auto record = std::make_unique<PROPERTY_SETTER>();
    if (hasHandler) record->handler.Assign(setter.GetObject());
    if (hasInit) record->initValue.Assign(initValue);
    record->owner = owner;
    return record;
}

PROPERTY_VALUE::~PROPERTY_VALUE() { value_.Clear(); }

int32_t PROPERTY_VALUE::Assign(const VARIANT& value) {
    if (setter_ != nullptr) {
        // The type is compared first, so a value that is equal only across types still reaches the
        // setter.
        if (value.GetType() == value_.GetType() && VARIANT::Compare(value, value_) == 0) return 0;
        // Say 5 is held and 200 is proposed. A handler that assigns 100 re-enters Assign, is let
        // in because the guard is running, and stores 100; the notification cancels 200, so the
        // outer call returns 0 with 100 held.
        if (!AskSetter(value)) return 0;
    }
    if (!value_.Assign(value)) return 0;
    NotifyViewers();
    return 1;
}

void PROPERTY_VALUE::StoreDirect(const VARIANT& value) {
    if (value_.Assign(value)) NotifyViewers();
}

void PROPERTY_VALUE::ApplyInitValue() {
    if (setter_ == nullptr || setter_->initValue.GetType() != VT_CODE) return;
    // A share of the code: storing may run viewers that replace the record.
    VARIANT code;
    code.Assign(setter_->initValue);
    VARIANT result;
    EvaluateExpression(result, code.GetList(), nullptr, nullptr);
    StoreDirect(result);
    result.Clear();
    code.Clear();
}

bool UI_VALUE_GUARD::Check(UI_VALUE_GUARD& guard, IMODEL* holder, const VARIANT& value) {
    // Letting a nested change in here also keeps a handler that writes its own value from calling
    // itself without end.
    if (guard.handler.Get() == nullptr || guard.running) return true;
    // The handler may drop the last reference to itself or to the layer.
    DYNAMIC_OBJECT_REF keepHandler(guard.handler.Get());
    DYNAMIC_OBJECT_REF keepOwner(guard.owner);
    // Clears the flag on every way out of the scope; left set, it would let later changes in
    // unasked. Declared after the two references, it is destroyed before they are released.
    struct RUNNING {
        explicit RUNNING(UI_VALUE_GUARD& g) : guard(g) {
            guard.running = true;
            guard.cancelled = false;
        }
        ~RUNNING() { guard.running = false; }
        UI_VALUE_GUARD& guard;
    } running(guard);
    {
        // SELF's value is the holder; names resolve in the layer.
        HANDLER_CALL_CONTEXT context(nullptr, nullptr, guard.owner);
        context.SetSelfValue(holder);
        VARIANT_ARRAY arguments;
        arguments.AddCopy(value);
        DYNAMIC_OBJECT::Invoke(keepHandler.Get(), arguments, 0);
    }
    return !guard.cancelled;
}

bool PROPERTY_VALUE::AskSetter(const VARIANT& value) {
    // The record stays alive while its handler runs, even when the handler
    // replaces it; a replaced record no longer guards this value.
    const std::shared_ptr<PROPERTY_SETTER> setter = setter_;
    const bool allowed = UI_VALUE_GUARD::Check(*setter, this, value);
    // Comparing with the share held above shows whether the handler swapped or removed the record;
    // if it did, a cancel on the old one no longer counts.
    return setter_ != setter || allowed;
}

void PROPERTY_VALUE::GetValue(VARIANT& out) { out.Assign(value_); }

IMODEL* PROPERTY_VALUE::AsKind(int32_t kind) { return kind == MODEL_KIND_GENERIC ? this : nullptr; }

void PROPERTY_VALUE::NotifyViewers() {
    // Has an effect only while the handler runs. Sitting in the override, it catches changes from
    // both Assign and StoreDirect.
    if (setter_ != nullptr) setter_->Cancel();
    UNTYPED_MODEL::NotifyViewers();
}

LAYER_PROPERTY_VALUES::~LAYER_PROPERTY_VALUES() {
    bindings_.clear();
    values_.clear();
}

PROPERTY_VALUE* LAYER_PROPERTY_VALUES::Declare(const PARSE_NODE& node, KVUI_OBJECT* layer, KVUI_NAMESPACE* scope) {
    if (node.name == 0) return nullptr;
    values_.push_back(std::make_unique<PROPERTY_VALUE>(node.name));
    // Stays valid as values_ grows, since the vector moves the owning pointers and not the values.
    PROPERTY_VALUE* declared = values_.back().get();
    const uint32_t valueAtom = GetDescriptionAtoms().value;
    const VARIANT* setter = nullptr;
    const VARIANT* initValue = nullptr;
    for (uint32_t i = 0; i < node.cellCount; ++i) {
        const ATTRIBUTE_CELL& cell = node.cells[i];
        if (cell.atom == valueAtom) {
            if (!IsBindableValue(cell.value)) {
                declared->StoreDirect(cell.value);
                continue;
            }
            std::unique_ptr<VIEWER> binding = CreateBindingForValue(cell.value, layer, node.name, scope, false);
            if (binding != nullptr) bindings_.push_back(std::move(binding));
        } else if (cell.atom == AtomSetter()) {
            // Borrowed from the node's cells until the record is built after the loop; a repeated
            // SETTER replaces the earlier one.
            setter = &cell.value;
        } else if (cell.atom == AtomInitValue()) {
            initValue = &cell.value;
        }
    }
    const VARIANT none;
    std::unique_ptr<PROPERTY_SETTER> record =
        BuildSetterBinding(setter != nullptr ? *setter : none, initValue != nullptr ? *initValue : none, layer);
    // Attached after the loop, so a plain VALUE is stored without meeting the setter, whatever the
    // order of the attributes.
    if (record != nullptr) declared->SetSetter(std::move(record));
    return declared;
}

PROPERTY_VALUE* LAYER_PROPERTY_VALUES::Find(uint32_t atom) const {
    for (const std::unique_ptr<PROPERTY_VALUE>& value : values_) {
        if (value->GetAtom() == atom) return value.get();
    }
    return nullptr;
}

void LAYER_PROPERTY_VALUES::Subscribe() {
    // Initial values go in first, so a write that a binding makes on attaching is not overwritten
    // by them. Subscribing again evaluates INIT_VALUE again and replaces what was stored
    // meanwhile.
    for (const std::unique_ptr<PROPERTY_VALUE>& value : values_) value->ApplyInitValue();
    for (const std::unique_ptr<VIEWER>& binding : bindings_) binding->Attach();
}

void LAYER_PROPERTY_VALUES::Unsubscribe() {
    for (const std::unique_ptr<VIEWER>& binding : bindings_) binding->Detach();
}
