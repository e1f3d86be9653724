/*
 * Turns cells, code blocks and token streams into short strings, so that tests can compare them as
 * text and failures are readable. There are two notations: Describe is terse and meant for
 * compiled code, while Typed puts the type in front of a value. Compile and Tokens run a text
 * through a fresh parser and pass the cells on to Describe.
 */
#include "tests/ui/description/expressions/expression_test_support.h"

#include "basic/atom_table.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/expression_words.h"

#include <cstdio>

namespace expression_test {

std::string Describe(const VARIANT& cell) {
    switch (cell.GetType()) {
    case VT_NIL:
        return "nil";
    case VT_INT:
        return std::to_string(cell.GetInt());
    case VT_INT64:
        // The suffix keeps a 64-bit 5 apart from a plain one: "5L" against "5".
        return std::to_string(cell.AsInt64()) + "L";
    case VT_DOUBLE: {
        char text[32];
        // The shortest form drops a zero fraction, so 2.0 prints as "2", just like the integer.
        // Typed tells the two apart.
        std::snprintf(text, sizeof text, "%g", cell.AsDouble());
        return text;
    }
    case VT_TEXT:
        return "'" + std::string(cell.GetText()) + "'";
    case VT_WTEXT: {
        std::string text = "L'";
        for (const char16_t* p = cell.GetWText(); *p != 0; ++p) text += char(*p);
        return text + "'";
    }
    case VT_ATOM:
        return GetGlobalAtomTable()->GetName(cell.GetAtom());
    case VT_IMMEDIATE:
        return "$" + std::to_string(cell.GetInt());
    case VT_OPERATOR: {
        const uint32_t word = uint32_t(cell.GetPayload());
        std::string text = std::to_string(OperatorCode(word));
        char modifier[8];
        std::snprintf(modifier, sizeof modifier, "^%X", OperatorModifier(word));
        if (OperatorModifier(word) != 0) text += modifier;
        // A zero count is left out except for calls, where no arguments is worth seeing. Code 6
        // with modifier 10 and count 2 reads "6^A(2)".
        if (OperatorCount(word) != 0 || OperatorCode(word) == OP_CALL) {
            text += "(" + std::to_string(OperatorCount(word)) + ")";
        }
        return text;
    }
    case VT_MODEL_PATH:
        return "%" + std::string(cell.GetText());
    case VT_MODEL:
        return "model";
    case VT_CODE:
        return "code";
    case VT_OBJECT:
        return "object";
    case VT_FUNCTION:
        return reinterpret_cast<BUILTIN_FUNCTION*>(cell.GetPayload()) == GetArrayBuiltin() ? "Array" : "function";
    default:
        return "type" + std::to_string(cell.GetType());
    }
}

std::vector<std::string> Describe(const VARIANT_LIST* list) {
    std::vector<std::string> cells;
    // Keeps a missing block apart from an empty one, which gives no strings at all.
    if (list == nullptr) return {"<null>"};
    for (uint32_t i = 0; i < list->count; ++i) cells.push_back(Describe(list->GetItems()[i]));
    return cells;
}

std::vector<std::string> Compile(const std::string& text) {
    TEXT_PARSER parser(text);
    VARIANT_LIST* code = parser->CompileExpressionTail();
    std::vector<std::string> cells = Describe(code);
    if (code != nullptr) code->Release();
    return cells;
}

std::vector<std::string> Tokens(const std::string& text) {
    TEXT_PARSER parser(text);
    parser->SetFlags(parser->GetFlags() & ~UI_PARSER::LINE_COMMENTS);   // as the compiler reads
    std::vector<std::string> tokens;
    // The limit ends the loop even if the end marker never comes. When it does come, it is still
    // added as the last token.
    for (int i = 0; i < 32; ++i) {
        const VARIANT* token = parser->NextExpressionToken();
        char word[16];
        // Operators appear as the raw word in hexadecimal, not split into code, modifier and count
        // as in Describe.
        std::snprintf(word, sizeof word, "op:%X", unsigned(token->GetPayload()));
        tokens.push_back(token->GetType() == VT_OPERATOR ? std::string(word) : Describe(*token));
        if (token->GetType() == VT_OPERATOR && token->GetPayload() == WORD_END_OF_TEXT) break;
    }
    return tokens;
}

std::string Typed(const VARIANT& value) {
    char number[40];
    switch (value.GetType()) {
    case VT_NIL: return "nil";
    case VT_INT: return "int " + std::to_string(value.GetInt());
    case VT_INT64: return "int64 " + std::to_string(value.AsInt64());
    case VT_DOUBLE:
        std::snprintf(number, sizeof number, "%g", value.AsDouble());
        return std::string("double ") + number;
    case VT_TEXT: return std::string("text ") + value.GetText();
    case VT_WTEXT: {
        std::string text = "wide ";
        for (const char16_t* p = value.GetWText(); *p != 0; ++p) {
            // ASCII is copied; any other unit is spelled out, so 0xE9 becomes "<E9>".
            if (*p < 0x80) {
                text += char(*p);
            } else {
                std::snprintf(number, sizeof number, "<%X>", unsigned(*p));
                text += number;
            }
        }
        return text;
    }
    case VT_LIST: {
        std::string text = "list [";
        const VARIANT_LIST* list = value.GetList();
        // Calls itself for the items, so nested lists are written out too.
        for (uint32_t i = 0; i < list->count; ++i) text += (i != 0 ? ", " : "") + Typed(list->GetItems()[i]);
        return text + "]";
    }
    case VT_OBJECT: return "object";
    // Types without a word of their own show their number, which tests compare directly, as in
    // "type 16".
    default: return "type " + std::to_string(value.GetType());
    }
}

}  // namespace expression_test
