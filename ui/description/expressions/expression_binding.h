// Bindings of properties and values to models and expressions.
//
// EXPRESSION_BINDING watches every model its compiled expression read in
// its last evaluation and evaluates again when one of them changes; the
// set of models is refilled by each evaluation, so dependencies may change
// from one to the next. A property binding stores the result into a
// property of its object, a value binding into a value object. Bindings
// are made detached; the first Attach evaluates. They neither own nor
// reference their target: the owner of a binding (the binding registry,
// for properties) deletes it before the target goes.
//
// The functions below make bindings from attribute values: model
// references become model bindings, compiled expressions expression
// bindings. Main thread only.
#pragma once

#include "databind/multi_viewer.h"

#include <cstdint>
#include <memory>

class DYNAMIC_OBJECT;
class KVUI_NAMESPACE;
class VALUE_OBJECT;
class VARIANT;
struct VARIANT_LIST;

class EXPRESSION_BINDING : public MULTI_VIEWER {
public:
    // Detached, with the shared empty code.
    EXPRESSION_BINDING();
    // Detaches and releases the code.
    ~EXPRESSION_BINDING() override;

    // Detaches and replaces the code by a bound copy of `cells`: names
    // resolved in the namespace; with `shallow`, constants share their
    // payload with the given cells.
    void SetExpression(const VARIANT_LIST* cells, KVUI_NAMESPACE* nameSpace, bool shallow);
    // Detaches and replaces the code by one cell holding the model that a
    // model path or pointer refers to (a path that finds no model now is
    // kept and looked up by every evaluation).
    void SetModelExpression(const VARIANT& modelReference);
    // Detaches and takes over one share of already bound code.
    void SetCode(VARIANT_LIST* code);
    // Detaches and replaces the code by the compiled condition text ("a &
    // b | c", "count >= 3" ...).
    void SetCondition(const char* text);
    const VARIANT_LIST* GetCode() const { return code_; }

    // Registers with the models of the set; with an empty set (never
    // evaluated, or detached since) evaluates at once.
    void Attach() override;
    // Unregisters and empties the set.
    void Detach() override;
    const TYPE_NAME& GetTypeName() const override;
    bool IsA(const TYPE_NAME& name) const override;
    static const TYPE_NAME& GetStaticTypeName();

protected:
    // Evaluates the code with this binding as the viewer into `result` (a
    // live variant): one value as it is, several as a list, none as nil.
    // The set then holds exactly the models read; an attached binding
    // stays attached to them.
    void Evaluate(VARIANT& result);

private:
    VARIANT_LIST* code_;
};

// Stores the value into one property of an object.
class PROPERTY_BINDING : public EXPRESSION_BINDING {
public:
    PROPERTY_BINDING(DYNAMIC_OBJECT* target, uint32_t property) : target_(target), property_(property) {}
    void Update() override;

    DYNAMIC_OBJECT* GetTarget() const { return target_; }
    uint32_t GetProperty() const { return property_; }

private:
    DYNAMIC_OBJECT* target_;
    uint32_t property_;
};

// Assigns the value to a value object and tells the object when the value
// changed.
class VALUE_BINDING : public EXPRESSION_BINDING {
public:
    explicit VALUE_BINDING(VALUE_OBJECT* target) : target_(target) {}
    void Update() override;

private:
    VALUE_OBJECT* target_;
};

// A model path or pointer (types 12, 13): a model binding of that model; a
// compiled expression (type 14): a property binding of it. Null for any
// other value.
std::unique_ptr<VIEWER> CreateBindingForValue(const VARIANT& value, DYNAMIC_OBJECT* target, uint32_t property,
                                              KVUI_NAMESPACE* nameSpace, bool shallow);
// A value binding of the value object to a model path or pointer, or to a
// compiled expression; null for any other value.
std::unique_ptr<VALUE_BINDING> CreateValueBinding(const VARIANT& value, VALUE_OBJECT* target,
                                                  KVUI_NAMESPACE* nameSpace, bool shallow);
// Binds the object's property to what the value names, after removing the
// property's binding:
//  - a text (wide text read as Latin-1): empty sets the property to the
//    integer `fallback`; "model_exists:<path>" sets it once to whether the
//    model exists; any other text is a condition the property follows;
//  - a model path or pointer: a model binding when the model exists, else
//    the property is set to `fallback`;
//  - nil: the property is set to `fallback`;
//  - anything else changes nothing more.
void BindPropertyToModel(DYNAMIC_OBJECT* object, const VARIANT& value, uint32_t property, int32_t fallback);
// Evaluates the binding's code once, without a viewer (names resolved as
// they are pushed), into `result` (a live variant): one value as it is,
// several as a list, none as nil.
void EvaluateBindingCells(const EXPRESSION_BINDING& binding, VARIANT& result);
