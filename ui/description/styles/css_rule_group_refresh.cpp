// The refresh of a rule group: its declarations resolved against the style
// variables, its nested groups switched by their conditions, its rules
// filed into the index the first time.
#include "ui/description/styles/css_rule_group.h"

#include "basic/variant_list.h"
#include "basic/variant_map.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/styles/css_facade.h"
#include "ui/description/styles/css_rule_index.h"

namespace {

// A copy that keeps the source's mark and style flags.
void CopyCell(VARIANT& target, const VARIANT& source) {
    target.InitCopy(source);
    target.SetMark(source.IsMarked());
    target.SetStyleFlags(source.GetFlags());
}

bool SameValue(const VARIANT& a, const VARIANT& b) {
    if (a.GetType() != b.GetType()) return false;
    if (a.GetType() == VT_NIL || a.GetPayload() == b.GetPayload()) return true;
    return VARIANT::Compare(a, b) == 0;
}

bool SameCells(const VARIANT_LIST* a, const VARIANT_LIST* b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr || a->count != b->count) return false;
    for (uint32_t i = 0; i < a->count; ++i) {
        const VARIANT& x = a->GetItems()[i];
        const VARIANT& y = b->GetItems()[i];
        if (x.IsMarked() != y.IsMarked() || !SameValue(x, y)) return false;
    }
    return true;
}

// The style variable an unmarked atom names, or null.
const VARIANT* VariableOf(const VARIANT& cell, const CSS_CONTEXT& context) {
    if (context.variables == nullptr || cell.GetType() != VT_ATOM || cell.IsMarked()) return nullptr;
    return context.variables->GetValue(cell.GetAtom());
}

// The code with every atom cell that names a variable replaced by the
// variable's value, as a new list; null when no cell names one.
VARIANT_LIST* SubstituteVariables(const VARIANT_LIST* code, const CSS_CONTEXT& context) {
    if (code == nullptr) return nullptr;
    bool any = false;
    for (uint32_t i = 0; i < code->count && !any; ++i) any = VariableOf(code->GetItems()[i], context) != nullptr;
    if (!any) return nullptr;
    VARIANT_LIST* copy = VARIANT_LIST::Allocate(code->count);
    if (copy == nullptr) return nullptr;
    for (uint32_t i = 0; i < code->count; ++i) {
        const VARIANT& cell = code->GetItems()[i];
        VARIANT& target = copy->GetItems()[i];
        if (const VARIANT* variable = VariableOf(cell, context)) {
            target.InitCopy(*variable);
        } else {
            CopyCell(target, cell);
        }
    }
    return copy;
}

// The resolution of one declaration value into `fresh` (a nil variant).
// True when `fresh` is to replace the existing value; false when the
// existing value stays.
bool ResolveValue(VARIANT& fresh, const VARIANT& value, const VARIANT* existing, CSS_CONTEXT& context) {
    if (value.GetType() == VT_CODE && value.IsConstant()) {
        // Evaluated at every refresh.
        EvaluateExpression(fresh, value.GetList(), CssContextNames(context), nullptr);
    } else if (value.GetType() == VT_CODE) {
        VARIANT_LIST* substituted = SubstituteVariables(value.GetList(), context);
        if (substituted == nullptr) {
            CopyCell(fresh, value);
        } else if (existing != nullptr && existing->GetType() == VT_CODE && existing->GetList() != value.GetList() &&
                   SameCells(existing->GetList(), substituted)) {
            // The expression built by an earlier refresh stays in use.
            substituted->Release();
            return false;
        } else {
            fresh.Reset(VT_CODE);
            fresh.SetPayload(reinterpret_cast<uintptr_t>(substituted));
        }
    } else if (const VARIANT* variable = VariableOf(value, context)) {
        fresh.InitCopy(*variable);
    } else {
        CopyCell(fresh, value);
    }
    return existing == nullptr || !SameValue(*existing, fresh) || existing->IsMarked() != fresh.IsMarked();
}

}  // namespace

void CSS_RULE_GROUP::ResolveDeclaration(ATTRIBUTE_CELL& out, const ATTRIBUTE_CELL& declaration, bool existing,
                                        CSS_CONTEXT& context) {
    const VARIANT& value = declaration.value;
    if (existing) {
        out.value.SetStyleFlags(0);
    } else {
        out.value = VARIANT();
    }
    out.atom = declaration.atom;
    VARIANT fresh;
    const bool replaced = ResolveValue(fresh, value, existing ? &out.value : nullptr, context);
    if (replaced) {
        out.value.Clear();
        out.value.MoveFrom(fresh);
    } else {
        fresh.Clear();
    }
    // The style flags of the declaration as written; a value that changed
    // since the last refresh is one the next restyle applies again.
    uint8_t flags = value.GetFlags();
    if (existing && replaced) {
        const uint8_t type = out.value.GetType();
        const bool dynamic = type == VT_MODEL_PATH || type == VT_MODEL || type == VT_CODE;
        flags = uint8_t(VARIANT::STYLE_VALUE | (dynamic ? VARIANT::STYLE_DYNAMIC : 0));
    }
    out.value.SetStyleFlags(flags);
}

void CSS_RULE_GROUP::Refresh(CSS_CONTEXT& context) {
    if (!prepared_) {
        prepared_ = true;
        // Fixed from now on: the rule index and the restyle point into it.
        resolved_.reserve(cells_.size());
    }
    size_t marker = 0;
    size_t child = 0;
    bool inVariables = false;
    const size_t count = cells_.size();
    for (size_t i = 0;; ++i) {
        for (; marker < markers_.size() && markers_[marker].position <= i; ++marker) {
            switch (markers_[marker].kind) {
            case CSS_CELL_MARKER::BLOCK_START:
                inVariables = true;
                break;
            case CSS_CELL_MARKER::BLOCK_END:
                inVariables = false;
                break;
            default:
                if (child < children_.size()) children_[child++]->RefreshIfApplicable(context);
                break;
            }
        }
        if (i == count) break;
        const bool existing = i < resolved_.size();
        if (!existing) resolved_.push_back(ATTRIBUTE_CELL{VARIANT(), cells_[i].atom});
        ResolveDeclaration(resolved_[i], cells_[i], existing, context);
        if (inVariables && context.variables != nullptr) context.variables->Set(cells_[i].atom, resolved_[i].value);
    }
    // Groups opened after the last marker (none are, as read).
    for (; child < children_.size(); ++child) children_[child]->RefreshIfApplicable(context);
    if (!indexed_ && context.index != nullptr) {
        indexed_ = true;
        for (const std::unique_ptr<CSS_RULE>& rule : rules_) context.index->Add(*this, *rule);
    }
}

void CSS_RULE_GROUP::RefreshIfApplicable(CSS_CONTEXT& context) {
    if (!active_) return;
    if (condition_.GetType() == VT_CODE) {
        EVALUATION_STACK stack(nullptr, CssContextNames(context));
        if (!EvaluateExpressionAsBool(condition_.GetList(), stack)) {
            CssDeactivateGroup(*this, context.index);
            return;
        }
    }
    Refresh(context);
}
