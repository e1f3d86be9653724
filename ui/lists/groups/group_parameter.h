// GROUP_PARAMETER: a named value of an element group that the template's
// bindings read as a model. Its definition value (borrowed from the
// group's definition) decides how a rebuild fills it: a model path, a
// model or an expression makes a PARAMETER_EXPRESSION_BINDING that keeps
// the value up to date; any other value is copied in. An optional compiled
// expression is evaluated once per running rebuild. Viewers hear of a
// change only when the value really changed.
//
// PARAMETER_EXPRESSION_BINDING evaluates its code whenever a model it read
// changes and assigns the result to its parameter. It neither owns nor
// references the parameter: the group deletes its bindings before its
// parameters. Main thread only.
#pragma once

#include "databind/variant_model.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/expressions/shared_value.h"
#include "ui/elements/ui_registries.h"

#include <cstdint>
#include <memory>

class KVUI_NAMESPACE;

class GROUP_PARAMETER : public VARIANT_MODEL {
public:
    // `definition` (may be null) is borrowed and outlives the parameter.
    GROUP_PARAMETER(uint32_t atom, const VARIANT* definition) : atom_(atom), definition_(definition) {}
    // Gives the bound-element record back.
    ~GROUP_PARAMETER() override;

    uint32_t GetAtom() const { return atom_; }
    const VARIANT* GetDefinition() const { return definition_; }
    // Takes over one share of compiled code (null: none).
    void SetExpression(VARIANT_LIST* code) { expression_.Reset(code); }
    const VARIANT_LIST* GetExpression() const { return expression_.Get(); }

    // The element the parameter is bound to and the cells it shares with
    // it (one use of them handed over); an earlier record is given back.
    void SetBoundElement(DYNAMIC_OBJECT* element, SHARED_CELL_ARRAY* cells);
    const BOUND_ELEMENT* GetBoundElement() const { return bound_.get(); }

    // True for a definition value that a binding keeps up to date.
    bool IsBound() const;
    // The binding that keeps the value up to date, detached; null when the
    // definition value is not bound.
    std::unique_ptr<VIEWER> CreateBinding(KVUI_NAMESPACE* nameSpace);
    // Copies the definition value in (nothing without one).
    void AssignDefinition();
    // Evaluates the compiled expression once and assigns the result
    // (nothing without one).
    void EvaluateExpression(KVUI_NAMESPACE* nameSpace);

private:
    uint32_t atom_;
    const VARIANT* definition_;
    SHARED_CELLS expression_;
    std::unique_ptr<BOUND_ELEMENT> bound_;
};

class PARAMETER_EXPRESSION_BINDING : public EXPRESSION_BINDING {
public:
    // The parameter is borrowed.
    explicit PARAMETER_EXPRESSION_BINDING(GROUP_PARAMETER* parameter) : parameter_(parameter) {}
    void Update() override;

private:
    GROUP_PARAMETER* parameter_;
};
