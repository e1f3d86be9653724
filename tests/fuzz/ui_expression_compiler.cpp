// fuzz-libs: ui_description_expressions
// The expression compiler over the input as text: once as a whole
// statement list (compiler mode), once as attribute values (value mode,
// comma lists included), and the compiled cells bound.
#include "basic/variant_list.h"
#include "ui/description/expressions/code_binding.h"
#include "ui/description/ui_parser.h"

#include <cstdint>

namespace {

void Bind(VARIANT_LIST* code) {
    if (code == nullptr) return;
    BINDING_CONTEXT context;
    context.handler = true;
    VARIANT_LIST* bound = BindCompiledCode(code, context);
    if (bound != nullptr) bound->Release();
    code->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* text = reinterpret_cast<const char*>(data) + 1;
    const int32_t length = int32_t(size - 1);
    {
        UI_PARSER parser(nullptr);
        parser.UseText(text, length);
        Bind(parser.CompileExpressionTail());
    }
    {
        UI_PARSER parser(nullptr);
        if ((data[0] & 1) != 0) parser.SetFlags(parser.GetFlags() & ~UI_PARSER::LINE_COMMENTS);
        parser.UseText(text, length);
        while (!parser.AtEnd()) {
            const char* before = parser.GetCurrent();
            VARIANT cell;
            parser.ReadExpressionToken(cell, nullptr);
            parser.SkipSpace();
            if (parser.Peek() == ',') parser.AppendValueList(cell);
            cell.Clear();
            if (parser.GetCurrent() == before) parser.Advance();
        }
    }
    return 0;
}
