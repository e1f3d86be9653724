// EXPRESSION_COMPILER: turns the token stream of the expression language
// into a flat list of cells in postfix order. Operand tokens stay where
// they were read, operator cells follow their operands, and branches carry
// jump distances. A precedence-climbing parser driven by handler tables:
// one for operators in prefix position, one in infix position, and two
// small ones for keywords.
//
// The compiler works on its parser's expression state (cells, read-ahead
// count, pending operator); it is a view that any code holding the parser
// may make. A compilation starts at the current end of the cells, so a
// value group read while nothing else compiles leaves the array as it was.
#pragma once

#include "basic/variant.h"
#include "ui/description/ui_parser.h"

#include <cstdint>

class BUILTIN_FUNCTION;
struct VARIANT_LIST;
class EXPRESSION_COMPILER;

// One entry of the handler tables: its binding power, the operator code it
// emits (or the branch code of a statement keyword) and the operation.
// `start` is the first cell of the left operand (infix handlers).
struct EXPRESSION_HANDLER {
    int16_t power;
    uint8_t code;
    bool loop;
    int32_t (*run)(EXPRESSION_COMPILER& compiler, const EXPRESSION_HANDLER& handler, uint32_t word, int32_t start);
};

// What a handler lookup answers: {1, operator index, handler} or
// {2, keyword atom, handler}.
struct HANDLER_RECORD {
    int32_t kind;
    uint32_t code;
    const EXPRESSION_HANDLER* handler;
};
// The infix handler of an operator word's low byte (none above 32).
HANDLER_RECORD OperatorHandlerRecord(uint32_t index);
// The infix handler of a keyword ("if", "unless", "while", "until", "and",
// "or"), else none.
HANDLER_RECORD KeywordHandlerRecord(uint32_t atom);
// Fills the handler tables (once; every lookup calls it).
void InitCompilerHandlerTables();

class EXPRESSION_COMPILER {
public:
    static constexpr int32_t STATEMENT_POWER = -5;

    // Nested expressions beyond this depth make the compilation too long
    // (the nesting would otherwise run the stack out).
    static constexpr int32_t MAX_NESTING = 1000;

    explicit EXPRESSION_COMPILER(UI_PARSER& parser) : parser_(parser), state_(parser.GetExpressionState()) {}

    // One level of nesting while it lives; beyond the limit the
    // compilation is marked too long and the level must compile nothing
    // (the levels above read the rest of the text).
    class NESTING {
    public:
        explicit NESTING(EXPRESSION_COMPILER& compiler) : state_(compiler.state_) {
            if (++state_.depth > MAX_NESTING) state_.tooLong = true;
        }
        ~NESTING() { --state_.depth; }
        NESTING(const NESTING&) = delete;
        NESTING& operator=(const NESTING&) = delete;
        bool Allowed() const { return state_.depth <= MAX_NESTING; }

    private:
        EXPRESSION_STATE& state_;
    };

    // --- Whole compilations (each returns a new list, or null when the
    // --- memory ran out) ---
    // The statements up to the end of the text or a closer.
    VARIANT_LIST* CompileStatements();
    // A value-mode group: the statements up to the closer, which is
    // consumed.
    VARIANT_LIST* CompileGroup();
    // A value-mode model reference with a computed part: the path word and
    // the path before the bracket (null for a "(" form).
    VARIANT_LIST* CompileValuePath(uint32_t word, VARIANT* base);

    // --- The parser proper ---
    // One expression whose infix operators bind at least `minimum`: the
    // number of values its code leaves (0 when none was found). The token
    // that stopped it stays pending.
    int32_t ParseExpression(int32_t minimum);
    // Statements split by ';' up to a closer or another pending token,
    // which stays pending; no trailing drop cell.
    void ParseStatementList();

    // --- Cells ---
    VARIANT_ARRAY& Cells() { return state_.tokens; }
    VARIANT& Cell(int32_t index) { return state_.tokens[index]; }
    // The end of the output: the cells before the read-ahead tokens.
    int32_t OutputEnd() const { return state_.tokens.GetCount() - state_.pushedBack; }
    // Appends (or inserts before the read-ahead tokens) an operator cell:
    // its index.
    int32_t EmitOperator(uint32_t word);
    // An operator cell at `position`; the cells from there move up.
    VARIANT& InsertOperatorCell(int32_t position, uint32_t word);
    // A nil cell at `position` (the cells from there move up).
    VARIANT& InsertCell(int32_t position);
    // A built-in function cell (owned, type VT_FUNCTION) at the cell
    // address `position` of the current cells (one past the last appends);
    // the cells from there move up. The storage may move as it grows: the
    // answer is the new cell at the same offset.
    VARIANT* InsertFunctionCell(VARIANT* position, BUILTIN_FUNCTION* function);
    // Removes the cell at `index`; the cells above move down.
    void RemoveCell(int32_t index);
    // Removes the output cells [first, end).
    void RemoveCells(int32_t first, int32_t end);
    // Sets the count field of an operator cell; a count beyond 16 bits
    // marks the compilation as too long.
    void PatchCount(int32_t index, int32_t count);
    // Moves [first, middle) behind [middle, end).
    void Rotate(int32_t first, int32_t middle, int32_t end);
    // Marks the access operations that produce the result of [first, end):
    // mode 1 assignment target, mode 2 callee.
    void FlagOperators(int32_t first, int32_t end, uint32_t mode);

    // --- Tokens and the pending entry ---
    // Reads the next token: its index.
    int32_t ReadToken();
    // Gives the token just read back.
    void UnreadToken() { ++state_.pushedBack; }
    bool HasPending() const { return state_.pendingState != EXPRESSION_STATE::NOTHING_PENDING; }
    bool PendingIsOperator(uint32_t lowByte) const {
        return state_.pendingState == EXPRESSION_STATE::OPERATOR_PENDING && (state_.pendingCode & 0xFF) == lowByte;
    }
    bool PendingIsKeyword(uint32_t atom) const {
        return state_.pendingState == EXPRESSION_STATE::KEYWORD_PENDING && state_.pendingCode == atom;
    }
    uint32_t PendingCode() const { return state_.pendingCode; }
    void SetPendingOperator(uint32_t word);
    void SetPendingKeyword(uint32_t atom);
    void ClearPending();
    // Whether the operand just compiled is a model reference.
    bool& OperandIsModelReference() { return modelReference_; }
    // Whether the left operand of the running infix handler is one.
    bool LeftIsModelReference() const { return leftModelReference_; }
    // The infix part of ParseExpression with `values` already compiled
    // from `start`.
    int32_t ContinueInfix(int32_t minimum, int32_t start, int32_t values);

    // Reports a parse error through the parser.
    void ReportError(const char* message) const;
    UI_PARSER& GetParser() { return parser_; }

private:
    // Starts a compilation at the current end: its first cell.
    int32_t Begin();
    // Drops a trailing drop cell and the read-ahead tokens, resets the
    // pending entry and cuts [first, end) into a list.
    VARIANT_LIST* Finish(int32_t first);
    // At statement level: "{" ... "}" as a statement list.
    void CompileBlock();

    UI_PARSER& parser_;
    EXPRESSION_STATE& state_;
    bool modelReference_ = false;
    bool leftModelReference_ = false;
};

// The statement keywords "if", "unless", "while" and "until" after the
// statement compiled from `start`: [condition][branch][statement], for the
// loops with a drop cell before and a jump back after the statement.
int32_t CompileStatementModifier(EXPRESSION_COMPILER& compiler, const EXPRESSION_HANDLER& handler, int32_t start);

// The model-path continuation: the raw text after a path's bracket part
// (dots and names, further bracket parts) up to the final path cell. The
// path's first segments are compiled from `start`, `segments` of them.
int32_t CompileModelPathRest(EXPRESSION_COMPILER& compiler, uint32_t word, int32_t start, int32_t segments);

// Compiles a zero-terminated text as a whole statement list with the
// parser's compiler (its text, position and flags restored afterwards): a
// new expression object holding the cells and the parser's owner, or null.
DYNAMIC_OBJECT* CompileTextToExpressionObject(UI_PARSER& parser, const char* text);
