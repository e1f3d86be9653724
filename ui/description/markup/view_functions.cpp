#include "ui/description/markup/view_functions.h"

#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/slots.h"
#include "ui/description/ui_parser.h"

#include <cstring>

namespace {

// The rows as borrowed values at the bottom of the stack.
void PushBorrowed(VARIANT_ARRAY& stack, const VARIANT* rows, int32_t count) {
    for (int32_t i = 0; i < count; ++i) stack.AddEmpty()->InitBorrowed(rows[i]);
}

}  // namespace

bool VIEW_FUNCTION::Precedes(const VARIANT& first, const VARIANT& second) {
    VARIANT rows[2];
    rows[0].InitBorrowed(first);
    rows[1].InitBorrowed(second);
    return Run(rows, 2);
}

VIEW_EXPRESSION_FUNCTION::VIEW_EXPRESSION_FUNCTION(REFRESHABLE_VIEW* view, const char* text) : binding_(view) {
    if (text == nullptr) text = "";
    UI_PARSER parser(GetGlobalUiNamespace());
    parser.UseText(text, int32_t(std::strlen(text)));
    VARIANT_LIST* code = parser.CompileExpressionTail();
    binding_.SetExpression(code, nullptr, false);
    if (code != nullptr) code->Release();
}

bool VIEW_EXPRESSION_FUNCTION::Run(const VARIANT* rows, int32_t count) {
    // The binding collects what the run reads and stays registered with it
    // (attached as a plain set: attaching must not refresh the view).
    if (!binding_.IsAttached()) binding_.MULTI_VIEWER::Attach();
    EVALUATION_STACK stack(&binding_, nullptr);
    PushBorrowed(stack, rows, count);
    VARIANT_LIST* code = const_cast<VARIANT_LIST*>(binding_.GetCode())->Share();
    RunExpression(code, stack);
    code->Release();
    return stack.GetCount() > count && stack[count].ToBool();
}

void VIEW_EXPRESSION_FUNCTION::BINDING::Update() {
    // The refresh evaluates the rows again and collects the models anew.
    Detach();
    if (view_ != nullptr) view_->Refresh();
}

bool VIEW_SCRIPT_FUNCTION::Run(const VARIANT* rows, int32_t count) {
    if (function_.Get() == nullptr) return false;
    VARIANT_ARRAY stack;
    PushBorrowed(stack, rows, count);
    const int32_t results = DYNAMIC_OBJECT::Invoke(function_.Get(), stack, -1);
    return results == 1 && stack.GetCount() >= 1 && stack[0].ToBool();
}
