// The expression interpreter: runs the postfix cells of the expression
// compiler on a value stack of variants. While it runs it adds every model
// it reads to the stack's viewer, which is how bindings learn what to
// watch.
//
// Cells are untrusted as far as the stack and the code are concerned:
// every operator checks that the stack holds its operands and every jump
// that its target lies inside the cells; otherwise the run ends there,
// as if the code had ended. Integer division and remainder never trap:
// by zero they give nil; the smallest value divided by -1 gives itself, and
// its remainder 0. Main thread only.
#pragma once

#include "basic/variant_array.h"

#include <cstdint>
#include <vector>

class IMODEL;
class KVUI_NAMESPACE;
class MULTI_VIEWER;
struct VARIANT_LIST;

// The interpreter's value stack with the context of a run.
class EVALUATION_STACK : public VARIANT_ARRAY {
public:
    // `viewer` receives every model read (null: none); names resolve in
    // `nameSpace` (null: the screen's global namespace, looked up on first
    // use and kept). Without a viewer, names pushed from the code are
    // resolved at once.
    explicit EVALUATION_STACK(MULTI_VIEWER* viewer = nullptr, KVUI_NAMESPACE* nameSpace = nullptr);

    MULTI_VIEWER* GetViewer() const { return viewer_; }
    // The namespace names resolve in, or null when there is none at all.
    KVUI_NAMESPACE* GetNamespace();
    bool ResolvesNames() const { return resolveNames_; }
    void SetResolvesNames(bool on) { resolveNames_ = on; }

    // The top value, or null for an empty stack.
    VARIANT* Top();
    // The top value after Dereference unless it is marked to stay a
    // reference; null for an empty stack.
    VARIANT* TopDereferenced();
    // Replaces a variable (object kind 3) by a copy of its value, a model
    // path or pointer by the model's value (nil when there is no model; the
    // model joins the viewer); leaves other values as they are.
    void Dereference(VARIANT& value);

    // The models of the list scopes ("current" in a path), innermost last.
    std::vector<IMODEL*>& ListScopes() { return listScopes_; }

private:
    MULTI_VIEWER* viewer_;
    KVUI_NAMESPACE* nameSpace_;
    bool resolveNames_;
    std::vector<IMODEL*> listScopes_;
};

// Runs the cells on the stack. The stack's height on entry is the argument
// base: $N is cell N-1 for 1 <= N <= base. Values the code leaves stay above
// the base, each dereferenced unless marked to stay a reference. Always
// true.
bool RunExpression(const VARIANT_LIST* cells, EVALUATION_STACK& stack);

// Runs the cells on an empty stack with that namespace and viewer (names are
// resolved at push time exactly when there is no viewer). One value left
// is moved into `result` (a live variant), several become a list value,
// none gives nil.
void EvaluateExpression(VARIANT& result, const VARIANT_LIST* cells, KVUI_NAMESPACE* nameSpace,
                        MULTI_VIEWER* viewer);

// Runs the cells on the given stack: true when they left more than one
// value, else the truth of the single value (false when none). The values
// they left are removed again.
bool EvaluateExpressionAsBool(const VARIANT_LIST* cells, EVALUATION_STACK& stack);

// The method call of the interpreter, over the `count` topmost values: a
// name calls the script function of that name in the stack's namespace, an
// object its "__call", a member reference that member. A result of 0 or
// more is the number of results, which then stand in the arguments' place;
// any other callee answers 0 and leaves the stack alone.
int32_t CallMethodCell(const VARIANT& cell, EVALUATION_STACK& stack, int32_t count);
