// fuzz-libs: ui_description_expressions
// The expression interpreter over arbitrary code. The first byte picks the
// form of the rest: bit 0 clear, an expression text compiled and run (and
// the same text compiled as a condition and run); bit 0 set, raw cells of
// four bytes each {kind + 10 * modifier, operation or name, value low,
// value high} run as they are, operator words included. Names resolve in a
// namespace holding two variables. Backward jumps (loops) are left out: a loop without end is
// the code's own business, not the interpreter's.
#include "basic/atom_table.h"
#include "basic/value_object.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/condition_text.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/expressions/expression_words.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/ui_parser.h"

#include <cstdint>
#include <string>

namespace {

bool HasBackwardJump(const VARIANT_LIST* code) {
    for (uint32_t i = 0; i < code->count; ++i) {
        const VARIANT& cell = code->GetItems()[i];
        if (cell.GetType() == VT_CODE && HasBackwardJump(cell.GetList())) return true;
        if (cell.GetType() == VT_OPERATOR && OperatorCount(uint32_t(cell.GetPayload())) < 0) return true;
    }
    return false;
}

void Run(VARIANT_LIST* code, KVUI_NAMESPACE* space) {
    if (code == nullptr) return;
    if (!HasBackwardJump(code)) {
        VARIANT result;
        EvaluateExpression(result, code, space, nullptr);
        result.Clear();
        EVALUATION_STACK stack(nullptr, space);
        stack.PushInt(1);
        stack.PushInt(2);
        EvaluateExpressionAsBool(code, stack);
    }
    code->Release();
}

// One cell from four bytes.
void MakeCell(const uint8_t* bytes, VARIANT& cell) {
    const int32_t value = int16_t(uint16_t(bytes[2] | (bytes[3] << 8)));
    static const char* const kNames[] = {"x", "y", "f", "VALUE"};
    switch (bytes[0] % 10) {
    case 0: {
        // Counts stay forward: no loops.
        const int32_t count = value < 0 ? -value - 1 : value;
        cell.SetOperator(MakeOperatorWord(bytes[1] % 34, bytes[0] / 10, count));
        break;
    }
    case 1: cell.SetInt(value); break;
    case 2: cell.SetDouble(value / 4.0); break;
    case 3: cell.SetString(kNames[bytes[1] & 3]); break;
    case 4: cell.SetAtom(GetGlobalAtomTable()->Intern(kNames[bytes[1] & 3], false)); break;
    case 5:
        cell.Reset(VT_IMMEDIATE);
        cell.SetPayload(uintptr_t(uint32_t(value)));
        break;
    case 6: cell.SetInt64(int64_t(uint64_t(int64_t(value)) << 48)); break;
    case 7:
        cell.Reset(VT_FUNCTION);
        cell.SetPayload(reinterpret_cast<uintptr_t>(GetArrayBuiltin()));
        break;
    case 8: cell.SetString("a.b", VT_MODEL_PATH); break;
    default: break;   // nil
    }
    cell.SetMark((bytes[1] & 0x80) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    KVUI_NAMESPACE* space = new KVUI_NAMESPACE(nullptr);
    for (const char* name : {"x", "y"}) {
        VALUE_OBJECT* variable = new VALUE_OBJECT();
        variable->SetName(name);
        variable->GetValue().SetInt(3);
        space->AddChild(variable);
    }
    if ((data[0] & 1) == 0) {
        const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
        UI_PARSER parser(space);
        parser.UseText(text.c_str(), int32_t(text.size()));
        Run(parser.CompileExpressionTail(), space);
        VARIANT_ARRAY cells;
        CompileConditionText(text.c_str(), cells);
        Run(cells.ToList(), space);
    } else {
        VARIANT_ARRAY cells;
        for (size_t i = 1; i + 4 <= size; i += 4) MakeCell(data + i, *cells.AddEmpty());
        Run(cells.ToList(), space);
    }
    space->Release();
    return 0;
}
