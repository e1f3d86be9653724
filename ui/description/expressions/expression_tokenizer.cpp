// The tokenizer of the expression language: one token per call, for the
// compiler or as one attribute value.
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/text_types.h"
#include "basic/variant_list.h"
#include "databind/model_path.h"
#include "platform/rgb565_pixel.h"
#include "ui/description/expressions/expression_compiler.h"
#include "ui/description/expressions/expression_object.h"
#include "ui/description/expressions/expression_words.h"
#include "ui/description/expressions/script_function_object.h"
#include "ui/description/expressions/ui_script_context.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/parse_error.h"
#include "ui/description/ui_parser.h"

#include <cstring>

namespace {

const char* const FOUND_SLASH_CLOSE = "Found />, probably some ) is missing";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a character that is no hex digit, which is what ends the colour loop below.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Called with the operator's own characters already consumed. A '=' right behind them joins the
// token: the operator moves up by one byte and OP_ASSIGN takes the low byte, so "+=" becomes
// OP_ADD * 256 + OP_ASSIGN.
void UI_PARSER::MakeOperatorToken(VARIANT& cell, uint32_t code) {
    uint32_t word = code;
    if (Peek() == '=') {
        Advance();
        word = code * 256 + OP_ASSIGN;
    }
    cell.SetOperator(word);
}

// A null compiler means the token is an attribute value: brackets are then compiled as a whole
// group, a comma is left unread, and '-' may start a number. The cell starts as nil and moreInput_
// as true; a character that starts no token leaves the nil and clears moreInput_, which tells it
// apart from a written "undef".
void UI_PARSER::ReadExpressionToken(VARIANT& cell, EXPRESSION_STATE* compiler) {
    moreInput_ = true;
    cell.SetNil();
    SkipSpace();
    if (AtEnd()) {
        cell.SetOperator(WORD_END_OF_TEXT);
        if ((flags_ & EXPRESSION_TEXT) == 0) moreInput_ = false;
        return;
    }
    const char c = *current_;
    // The lookahead is '\0' on the last character, so the two-character tests below never read
    // past the end.
    const char next = IsEnd(current_ + 1) ? '\0' : current_[1];
    QUOTED_TEXT_SCRATCH scratch;

    // Has to come before the operator switch, where '!' is a negation. To negate a quoted text, a
    // space must stand between the two, since !"a" is a wide string.
    if ((c == 'L' || c == '!') && next == '"') {
        current_ += 2;
        const CSTRING_REF text = ReadQuotedText('"', scratch);
        const WSTRING wide = Utf8ToWString(text.text, text.length);
        cell.Clear();
        cell.InitWStringN(wide.GetText(), wide.GetLength());
        return;
    }
    if (c == '"') {
        Advance();
        const CSTRING_REF text = ReadQuotedText('"', scratch);
        cell.SetStringN(text.text, text.length);
        return;
    }
    if (c == '\'' || (c == 'l' && next == '\'')) {
        // A script snippet: the owner's script context keeps its text and
        // compiles it on the first call; without a context the cell stays
        // nil.
        current_ += c == '\'' ? 1 : 2;
        SkipSpace();
        const CSTRING_REF text = ReadQuotedText('\'', scratch);
        UI_SCRIPT_CONTEXT* context =
            owner_ != nullptr ? dynamic_cast<UI_SCRIPT_CONTEXT*>(owner_->GetEnvironment()) : nullptr;
        if (context != nullptr) {
            // The cell takes over the reference that came with the new function, so none is added
            // here.
            if (SCRIPT_FUNCTION_OBJECT* function = context->MakeScriptFunction(text, false)) {
                cell.Clear();
                cell.InitObjectNoAddRef(function);
            }
        }
        return;
    }
    if (c == '#') {
        Advance();
        // Each digit shifts the earlier ones up by four bits and the masks below keep the low 24:
        // "#FF8000" gives 255, 128, 0, and "#12FF8000" the same. Short forms are not widened:
        // "#F80" is 0x000F80, so 0, 15, 128.
        uint32_t rgb = 0;
        while (!AtEnd() && HexValue(*current_) >= 0) rgb = (rgb << 4) | uint32_t(HexValue(*current_++));
        cell.SetInt(platform::rgb565::Pack((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        return;
    }
    if (c == '$') {
        Advance();
        if (Peek() == 'i') {
            Advance();
            cell.SetString("*._index", VT_MODEL_PATH);
            return;
        }
        int32_t number = 0;
        while (!AtEnd() && IsDigit(*current_)) {
            // Keeps the number within 999999999, so it cannot overflow. Further digits are
            // consumed but ignored: "$1234567890" gives 123456789.
            if (number < 100000000) number = number * 10 + (*current_ - '0');
            ++current_;
        }
        // The payload is the argument number as written, counted from 1; a '$' without digits
        // gives 0, which names no argument.
        cell.Clear();
        cell.Reset(VT_IMMEDIATE);
        cell.SetPayload(uintptr_t(uint32_t(number)));
        return;
    }
    if (c == '%') {
        Advance();
        ReadModelReference(cell, compiler);
        return;
    }
    // Inside an expression '-' has to stay an operator, or "a-1" would give a name followed by the
    // number -1. The '_' prefix reaches ReadNumber in both modes, also as "_-5".
    if (IsDigit(c) || (c == '_' && (IsDigit(next) || next == '-')) || (c == '-' && IsDigit(next) && compiler == nullptr)) {
        ReadNumber(cell, false);
        return;
    }
    switch (c) {
    case '=':
        Advance();
        if (Peek() == '=') {
            Advance();
            cell.SetOperator(OP_EQUAL);
        } else {
            cell.SetOperator(OP_ASSIGN);
        }
        return;
    case '<':
    case '>':
        Advance();
        if (Peek() == '=') {
            Advance();
            cell.SetOperator(c == '<' ? OP_LESS_EQUAL : OP_GREATER_EQUAL);
        } else {
            cell.SetOperator(c == '<' ? OP_LESS : OP_GREATER);
        }
        return;
    case '!':
        Advance();
        if (Peek() == '=') {
            Advance();
            cell.SetOperator(OP_NOT_EQUAL);
        } else {
            cell.SetOperator(OP_NOT);
        }
        return;
    case '~':
        Advance();
        cell.SetOperator(OP_NOT);
        return;
    case '+':
        Advance();
        MakeOperatorToken(cell, OP_ADD);
        return;
    case '-':
        Advance();
        if (Peek() == '>') {
            Advance();
            cell.SetOperator(OP_ARROW);
        } else {
            MakeOperatorToken(cell, OP_SUBTRACT);
        }
        return;
    case '*':
        Advance();
        MakeOperatorToken(cell, OP_MULTIPLY);
        return;
    case '/':
        Advance();
        // Two slashes are an operator here, not the start of a comment, and "//=" is its assigning
        // form.
        if (Peek() == '/') {
            Advance();
            MakeOperatorToken(cell, OP_DEFINED_OR);
        } else {
            // "/>" closes a markup tag, so meeting it here suggests that the expression ran on
            // past its end.
            if (Peek() == '>') ReportError(PARSE_ERROR_CODE, FOUND_SLASH_CLOSE);
            MakeOperatorToken(cell, OP_DIVIDE);
        }
        return;
    case '&':
    case '|':
        Advance();
        // The second character is optional: "&" and "&&" give the same token, as do "|" and "||".
        if (Peek() == c) Advance();
        MakeOperatorToken(cell, c == '&' ? OP_AND : OP_OR);
        return;
    case '@': {
        Advance();
        const CSTRING_REF word = ReadIdentifier();
        if (word.length == 3 && std::memcmp(word.text, "mod", 3) == 0) {
            cell.SetOperator(OP_MOD);
        } else {
            moreInput_ = false;
        }
        return;
    }
    case ')':
    case ']':
    case '}':
        Advance();
        // All three closing brackets share OP_CLOSE; the kind of bracket is packed into the word
        // with it.
        cell.SetOperator(MakeOperatorWord(OP_CLOSE, c == ')' ? BRACKET_ROUND : c == ']' ? BRACKET_SQUARE : BRACKET_BRACE));
        return;
    case '[':
        Advance();
        cell.SetOperator(WORD_OPEN_SQUARE);
        return;
    case '(':
    case '{':
        Advance();
        if (compiler != nullptr) {
            cell.SetOperator(c == '(' ? MakeOperatorWord(OP_OPEN) : WORD_OPEN_BRACE);
        } else {
            // Without a compiler there is nobody to take the inner tokens one by one, so the group
            // is compiled here and becomes a single cell.
            ReadValueGroup(cell, c == '{');
        }
        return;
    case ',':
        // For an attribute value the comma stays unread, because AppendValueList looks for it to
        // continue a list.
        if (compiler != nullptr) {
            Advance();
            cell.SetOperator(OP_COMMA);
        } else {
            moreInput_ = false;
        }
        return;
    case '.':
        Advance();
        cell.SetOperator(OP_DOT);
        return;
    case ';':
        Advance();
        cell.SetOperator(OP_DROP);
        return;
    case '?':
        Advance();
        cell.SetOperator(OP_CONDITIONAL);
        return;
    case ':':
        Advance();
        cell.SetOperator(OP_JUMP);
        return;
    default:
        break;
    }
    const CSTRING_REF word = ReadIdentifier();
    if (word.length == 0) {
        moreInput_ = false;
        return;
    }
    // "nil" is the empty value as in scripts, like "undef" and "undefined".
    if (word.length == 3 && std::memcmp(word.text, "nil", 3) == 0) return;
    const uint32_t atom = GetGlobalAtomTable()->GetId(word.text, word.length, true, false);
    // The cell is still nil from the start, and moreInput_ stays true, so this counts as a value
    // that was read.
    if (atom == ATOM_UNDEF) return;
    if (atom == ATOM_FALSE || atom == ATOM_TRUE) {
        cell.SetInt(atom == ATOM_TRUE ? 1 : 0);
        return;
    }
    if (atom == ATOM_MOD) {
        MakeOperatorToken(cell, OP_MOD);
        return;
    }
    // Only a bracket directly behind the word makes it a literal; otherwise "qword" is an ordinary
    // name.
    if (word.length == 5 && std::memcmp(word.text, "qword", 5) == 0 && Peek() == '(') {
        ReadQwordLiteral(cell, atom);
        return;
    }
    cell.SetAtom(atom);
}

// Turns a bracketed group into one value: braces give an object that remembers the owner
// namespace, round brackets a bare code cell. Either one takes over the compiled list, so it is
// not released here. When compiling gives null, the cell stays as it was.
void UI_PARSER::ReadValueGroup(VARIANT& cell, bool brace) {
    EXPRESSION_COMPILER compiler(*this);
    VARIANT_LIST* code = compiler.CompileGroup();
    if (code == nullptr) return;
    if (brace) {
        cell.Clear();
        cell.InitObjectNoAddRef(new EXPRESSION_OBJECT(code, owner_));
    } else {
        cell.Clear();
        cell.Reset(VT_CODE);
        cell.SetPayload(reinterpret_cast<uintptr_t>(code));
    }
}

// Reads what follows '%': a quoted text gives a plain string, a word a model path, and a word with
// a bracket a path computed at run time.
void UI_PARSER::ReadModelReference(VARIANT& cell, EXPRESSION_STATE* compiler) {
    if (Peek() == '"') {
        Advance();
        QUOTED_TEXT_SCRATCH scratch;
        const CSTRING_REF text = ReadQuotedText('"', scratch);
        cell.SetStringN(text.text, text.length);
        return;
    }
    SkipSpace();
    const CSTRING_REF path = ReadWord();
    const char bracket = Peek();
    // A round bracket counts only after an empty path or one ending in ':'. In any other case it
    // is left in the input and the path before it is a plain one.
    const bool computed = bracket == '[' || bracket == '{' ||
                          (bracket == '(' && (path.length == 0 || path.text[path.length - 1] == ':'));
    if (!computed) {
        if (path.length == 0) {
            moreInput_ = false;
            return;
        }
        cell.SetStringN(path.text, path.length, VT_MODEL_PATH);
        return;
    }
    CSTRING_REF rest = path;
    int32_t kind = 0;
    bool exists = false;
    ParseModelPathPrefix(rest, &kind, &exists);
    Advance();
    // Packs what the prefix said into the operator word: the exists and brace flags, and the model
    // kind from bit PATH_TYPE_SHIFT upwards.
    uint32_t word = OP_MODEL_PATH | (exists ? WORD_PATH_EXISTS : 0) | (bracket == '{' ? WORD_PATH_BRACE : 0) |
                    (uint32_t(kind) << PATH_TYPE_SHIFT);
    // The path before the bracket: its text, or the typed model of an
    // empty path.
    VARIANT base;
    if (bracket != '(') {
        if (rest.length > 0) {
            base.SetStringN(rest.text, rest.length, VT_MODEL_PATH);
        } else {
            IMODEL* model = FindModelByPath(exists ? "model_exists:" : "", kind, 0);
            if (model != nullptr) base.SetPointer(model);
        }
    }
    if (compiler != nullptr) {
        if (bracket == '(') {
            cell.SetOperator(word);
        } else {
            // Two pieces come out of one token here: the base is handed over as the operand now,
            // and the path operator is left pending for the compiler. With a round bracket there
            // is no base, so the operator is the token itself.
            EXPRESSION_COMPILER(*this).SetPendingOperator(word);
            cell.MoveAssign(base);
        }
        return;
    }
    EXPRESSION_COMPILER pathCompiler(*this);
    // As an attribute value the path is compiled to its end at once, and the cell receives the
    // finished code.
    VARIANT_LIST* code = pathCompiler.CompileValuePath(word | WORD_PATH_LEAVE_SCOPE, bracket != '(' ? &base : nullptr);
    base.Clear();
    if (code == nullptr) return;
    cell.Clear();
    cell.Reset(VT_CODE);
    cell.SetPayload(reinterpret_cast<uintptr_t>(code));
}

// Collects the value in the cell and those after each following comma into one list, which
// replaces the cell. The answer is what SkipSpace reported after the last value, and false when no
// comma followed.
bool UI_PARSER::AppendValueList(VARIANT& cell) {
    const int32_t first = valueList_.GetCount();
    valueList_.AddEmpty()->MoveAssign(cell);
    bool lineEnd = false;
    while (Peek() == ',') {
        ++current_;
        // Read into a local cell: the reader may use the value list itself.
        VARIANT value;
        ReadExpressionToken(value, nullptr);
        valueList_.AddEmpty()->MoveAssign(value);
        lineEnd = SkipSpace();
    }
    // Cuts only from this call's first index, so values an outer list has gathered stay put: with
    // 2 cells present, "1, 2, 3" fills cells 2 to 4 and leaves 2 again.
    VARIANT_LIST* list = valueList_.CutToList(first, valueList_.GetCount());
    VALUE_OBJECT* owner = cell.Reset(VT_LIST);
    cell.SetPayload(reinterpret_cast<uintptr_t>(list));
    // Notified only after the payload is set, so that the owner finds the complete list in the
    // cell.
    VARIANT::NotifyValueObject(owner);
    return lineEnd;
}

VARIANT* UI_PARSER::NextExpressionToken() {
    VARIANT_ARRAY& tokens = expression_.tokens;
    if (expression_.pushedBack > 0) {
        // Pushed-back tokens are still in the array and are handed out oldest first: with 5 tokens
        // and 2 pushed back, index 3 comes now and index 4 next.
        return &tokens[tokens.GetCount() - expression_.pushedBack--];
    }
    // Read into a local cell: the tokenizer may grow the array.
    VARIANT token;
    if (expression_.ended) {
        token.SetOperator(WORD_END_OF_TEXT);
    } else {
        ReadExpressionToken(token, &expression_);
        // The token that ended the input is still delivered; from the next call on, the text is
        // left alone and each new token is an end of text.
        if (!moreInput_) expression_.ended = true;
    }
    const int32_t index = tokens.AddEmptyIndex();
    tokens[index].MoveAssign(token);
    // The pointer leads into the array, so it holds only until a later token makes the array grow.
    return &tokens[index];
}
