/*
 * Compiles expression text into a flat list of cells in postfix order, operands before their
 * operator, with branches and jumps as relative cell counts. It is an operator precedence parser:
 * ParseExpression reads one operand, then ContinueInfix runs the handlers of the operators behind
 * it for as long as their power reaches the given minimum. Tokens arrive in the same array that
 * holds the output; operators and keywords are taken out again and kept as the one pending token,
 * while unread tokens wait behind the output. Handlers therefore work with indices, since a cell
 * insertion may move the array. A compilation runs Begin, then the parsing, then Finish, which
 * cuts the cells out as a list.
 */
#include "ui/description/expressions/expression_compiler.h"

#include "basic/base_atoms.h"
#include "basic/variant_list.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/expression_object.h"
#include "ui/description/expressions/expression_words.h"
#include "ui/description/parse_error.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

const char* const EXPRESSION_TOO_LONG = "Expression too long";
const char* const EMPTY_PATH_AFTER_DOT = "empty model path expression after .";

bool IsOperator(const VARIANT& cell) { return cell.GetType() == VT_OPERATOR; }
uint32_t WordOf(const VARIANT& cell) { return uint32_t(cell.GetPayload()); }
bool IsOperatorCode(const VARIANT& cell, uint32_t code) { return IsOperator(cell) && OperatorCode(WordOf(cell)) == code; }
// Tests a contiguous range of atoms, so a keyword atom has to lie between ATOM_IF and ATOM_BREAK.
// A marked atom is a member name: in "a.if" the "if" is a key, not a keyword.
bool IsKeyword(const VARIANT& cell) {
    return cell.GetType() == VT_ATOM && !cell.IsMarked() && cell.GetAtom() >= ATOM_IF && cell.GetAtom() <= ATOM_BREAK;
}
bool IsNumber(const VARIANT& cell) {
    return cell.GetType() == VT_INT || cell.GetType() == VT_INT64 || cell.GetType() == VT_DOUBLE;
}

// --- Handlers ---

int32_t Binary(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& h, uint32_t word, int32_t /*start*/) {
    // One more than the own power makes the operator group to the left: in "a - b - c" the right
    // side stops at the second minus, which the caller's loop then applies to the finished "a b
    // -".
    c.ParseExpression(h.power + 1);
    c.EmitOperator(OperatorCode(word));
    return 1;
}

// Works out "a < b < c" as the cells a, b, < with WORD_CHAIN, c, <. The chained comparison at
// index 2 gets the count 5 - 2 - 1 = 2, which leads past c and the last comparison. A single
// comparison leaves `links` empty and is emitted plain.
int32_t Comparison(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& h, uint32_t word, int32_t /*start*/) {
    // A chain a < b < c: every comparison but the last skips to the
    // chain's end when false.
    std::vector<int32_t> links;
    uint32_t code = OperatorCode(word);
    for (;;) {
        c.ParseExpression(h.power + 1);
        // A pending keyword or nothing pending ends the chain, as does an operator whose code lies
        // above the comparisons.
        if (!c.PendingIsOperator(OperatorCode(c.PendingCode())) || OperatorCode(c.PendingCode()) > OP_NOT_EQUAL) break;
        links.push_back(c.EmitOperator(code | WORD_CHAIN));
        code = OperatorCode(c.PendingCode());
        c.ClearPending();
    }
    c.EmitOperator(code);
    // The counts can be filled in only now, when the end of the chain is known. The stored indices
    // still hold because the later operands were added behind them.
    for (const int32_t link : links) c.PatchCount(link, c.OutputEnd() - link - 1);
    return 1;
}

// The branch goes out before the right operand and its count is that operand's length. Parsing the
// right side with the same power groups to the right: "a & b & c" becomes a, &(3), b, &(1), c.
int32_t ShortCircuit(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& h, uint32_t /*word*/, int32_t /*start*/) {
    const int32_t branch = c.EmitOperator(h.code);
    c.ParseExpression(h.power);
    c.PatchCount(branch, c.OutputEnd() - branch - 1);
    return 1;
}

// Lays out "a ? b : c" as a, conditional(1), b, jump(1), c. The count of the conditional covers
// the first part without the jump behind it; FlagOperators relies on finding the jump exactly
// there.
int32_t Conditional(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& h, uint32_t /*word*/, int32_t /*start*/) {
    const int32_t branch = c.EmitOperator(OP_CONDITIONAL);
    c.ParseExpression(h.power);
    c.PatchCount(branch, c.OutputEnd() - branch - 1);
    const bool hasElse = c.PendingIsOperator(OP_JUMP);
    if (hasElse) c.ClearPending();
    const int32_t jump = c.EmitOperator(OP_JUMP);
    if (hasElse) {
        c.ParseExpression(h.power);
    } else {
        c.InsertCell(c.OutputEnd());   // a missing else part gives nil
    }
    c.PatchCount(jump, c.OutputEnd() - jump - 1);
    return 1;
}

// Compiles the right side behind the target and ends with the assign operator, whose modifier
// holds the operator of a compound assignment. Power 0 for the right side makes "a = b = c" group
// to the right.
int32_t Assignment(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& /*h*/, uint32_t word, int32_t start) {
    // Has to run before the right side is compiled, while the output from `start` is just the
    // target; accesses on the right are reads and must not get the mode.
    c.FlagOperators(start, c.OutputEnd(), 1);
    const uint32_t op = OperatorModifier(word);
    const uint32_t assign = word & 0xFFFF;
    if (op == OP_AND || op == OP_OR || op == OP_DEFINED_OR) {
        // The branch spans the right side and the assign operator, so a left value that decides
        // the result skips the store too. With a one-cell right side the count is 2.
        const int32_t branch = c.EmitOperator(op | WORD_COMPOUND);
        c.ParseExpression(0);
        c.EmitOperator(assign);
        c.PatchCount(branch, c.OutputEnd() - branch - 1);
    } else {
        c.ParseExpression(0);
        if (op != 0) c.EmitOperator(op | WORD_COMPOUND);
        c.EmitOperator(assign);
    }
    return 1;
}

int32_t Comma(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& /*h*/, uint32_t /*word*/, int32_t /*start*/) {
    return c.ParseExpression(0);   // the caller adds it to the values so far
}

int32_t Not(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& h, uint32_t /*word*/, int32_t /*start*/) {
    c.ParseExpression(h.power);
    c.EmitOperator(h.code);
    return 1;
}

// A minus before a number is folded into the number's cell, so "-5" is one cell and needs no
// operator. ContinueInfix then picks up suffixes of power 8 and above, while "+ 2" in "-5 + 2"
// stays for the caller.
int32_t Minus(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& h, uint32_t /*word*/, int32_t start) {
    const int32_t index = c.ReadToken();
    if (IsNumber(c.Cell(index))) {
        c.Cell(index).Negate();
        return c.ContinueInfix(h.power, start, 1);
    }
    c.UnreadToken();
    c.ParseExpression(h.power);
    c.EmitOperator(OP_NEGATE);
    return 1;
}

int32_t Group(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& /*h*/, uint32_t word, int32_t /*start*/) {
    const uint32_t kind = OperatorModifier(word);
    // An array literal becomes a call of the array builtin: "[a, b]" gives a, b, the function cell
    // and a call with count 2. The function follows its arguments, as in the other calls.
    if (kind == BRACKET_SQUARE) {
        const int32_t items = c.ParseExpression(-1);
        c.ClearPending();
        c.InsertFunctionCell(c.Cells().GetItems() + c.OutputEnd(), GetArrayBuiltin());
        c.PatchCount(c.EmitOperator(OP_CALL), items);
        return 1;
    }
    const int32_t values = c.ParseExpression(kind == BRACKET_ROUND ? 0 : -1);
    c.ClearPending();   // the token that ended the group, whatever it is
    return values;
}

// A bracket part of a model path: its values are further segments, unless
// the name "current" inside makes them restart the path.
void CompileBracketPart(EXPRESSION_COMPILER& c, uint32_t& word, int32_t& segments) {
    const int32_t first = c.OutputEnd();
    const int32_t values = c.ParseExpression(0);
    c.ClearPending();
    bool current = false;
    // Turns the name into an operator cell that reads the current index. Marked atoms are left
    // alone because "x.current" names a member; names converted by a nested bracket are operators
    // by now and do not match again.
    for (int32_t i = first; i < c.OutputEnd(); ++i) {
        VARIANT& cell = c.Cell(i);
        if (cell.GetType() == VT_ATOM && !cell.IsMarked() && cell.GetAtom() == ATOM_CURRENT) {
            cell.SetOperator(OP_CURRENT_INDEX);
            current = true;
        }
    }
    if (!current) {
        segments += values;
        return;
    }
    // Closes the path read so far as a base of its own, in front of the bracket's cells. For a
    // base, the segment "a" and "[current]" the cells are: base, "a", path entering the scope (1),
    // current index, and at the end the path leaving the scope (1). The segment count starts anew
    // with the values of this bracket.
    c.InsertOperatorCell(first, MakeOperatorWord(OP_MODEL_PATH, WORD_PATH_ENTER_SCOPE >> 8));
    c.PatchCount(first, segments);
    segments = values;
    word |= WORD_PATH_LEAVE_SCOPE;
}

int32_t PathPrefix(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& /*h*/, uint32_t word, int32_t start) {
    c.ParseExpression(0);
    c.ClearPending();
    return CompileModelPathRest(c, word, start, 0);   // the expression is the base
}

int32_t PathSuffix(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& /*h*/, uint32_t word, int32_t start) {
    int32_t segments = 0;   // the path before the bracket is the base, not a segment
    CompileBracketPart(c, word, segments);
    return CompileModelPathRest(c, word, start, segments);
}

// Inserts the access of the key at `key` into the left operand from
// `start`, merging it with the access before where it can.
void MergeKey(EXPRESSION_COMPILER& c, int32_t start, int32_t key) {
    if (key - start == 1 && c.Cell(start).GetType() == VT_ATOM) {
        c.InsertOperatorCell(key, MakeOperatorWord(OP_MEMBER_KEYS, 0, 1));
        return;
    }
    if (key - start >= 2 && IsOperatorCode(c.Cell(start + 1), OP_MEMBER_KEYS)) {
        const int32_t count = OperatorCount(WordOf(c.Cell(start + 1)));
        // The keys have to reach right up to the new key. In "a[...]" forms such as "a.b[1].c"
        // other cells lie between, and counting c as a key would take the wrong cells.
        if (start + 2 + count == key) {
            c.PatchCount(start + 1, count + 1);
            return;
        }
    }
    if (key - 1 > start && IsOperatorCode(c.Cell(key - 1), OP_ACCESS)) {
        const uint32_t access = WordOf(c.Cell(key - 1));
        c.RemoveCell(key - 1);
        // Removing the access moved the key down to `key - 1`, so inserting at `key` puts the
        // access right behind it. The saved word keeps the modifier and the old count.
        c.InsertOperatorCell(key, access);
        c.PatchCount(key, OperatorCount(access) + 1);
        return;
    }
    c.PatchCount(c.EmitOperator(OP_ACCESS), 1);
}

// Handles what follows "." or "->"; the arrow first evaluates the left operand. A name becomes a
// key, a bracket or path suffix is run at once as if the dot were not there, and before anything
// else the token is unread and the left operand stays as it is.
int32_t Member(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& /*h*/, uint32_t word, int32_t start) {
    if (OperatorCode(word) == OP_ARROW) c.EmitOperator(OP_EVALUATE);
    const int32_t index = c.ReadToken();
    VARIANT& token = c.Cell(index);
    if (IsOperator(token)) {
        const uint32_t next = WordOf(token);
        const HANDLER_RECORD record = OperatorHandlerRecord(OperatorCode(next));
        if (record.handler != nullptr && record.handler->power == 9 && OperatorCode(next) != OP_DOT &&
            OperatorCode(next) != OP_ARROW) {
            c.RemoveCell(index);
            return record.handler->run(c, *record.handler, next, start);
        }
        c.UnreadToken();
        return 1;
    }
    if (token.GetType() == VT_ATOM) {
        // The mark keeps the name from being taken for a keyword, a builtin function or "current"
        // later. It is set before MergeKey, whose insertions may move the cells and leave `token`
        // dangling.
        token.SetMark(true);
        MergeKey(c, start, index);
        return 1;
    }
    c.UnreadToken();
    return 1;
}

// Joins successive indices into one access: for "a[1][2]" the access(1) behind the first index is
// taken out, 2 is compiled, and access(2) follows. "a[1, 2]" gives the same cells, since the
// minimum -1 lets the comma in.
int32_t Index(EXPRESSION_COMPILER& c, int32_t start) {
    const int32_t end = c.OutputEnd();
    const bool hadAccess = end - 1 > start && IsOperatorCode(c.Cell(end - 1), OP_ACCESS);
    uint32_t access = OP_ACCESS;
    int32_t count = 0;
    if (hadAccess) {
        access = WordOf(c.Cell(end - 1));
        count = OperatorCount(access);
        c.RemoveCell(end - 1);
    }
    const int32_t values = c.ParseExpression(-1);
    c.ClearPending();
    c.PatchCount(c.EmitOperator(access), count + values);
    return 1;
}

int32_t Call(EXPRESSION_COMPILER& c, int32_t start) {
    // Must be read first: compiling the arguments runs ContinueInfix again, which overwrites the
    // flag for its own operands.
    const bool calleeIsReference = c.LeftIsModelReference();
    const int32_t end = c.OutputEnd();
    c.FlagOperators(start, end, 2);
    if (end - start == 1 && c.Cell(start).GetType() == VT_ATOM && !c.Cell(start).IsMarked()) {
        BUILTIN_FUNCTION* builtin = BuildBuiltinFunctionTable().FindFunction(c.Cell(start).GetAtom());
        if (builtin != nullptr) {
            // The name of a builtin leaves no cell, so the arguments start at `start`. A count
            // below zero after Compile means that no call is to be emitted for it.
            c.RemoveCell(start);
            int32_t count = c.ParseExpression(-1);
            c.ClearPending();
            builtin->Compile(c, start, count);
            if (count >= 0) {
                c.InsertFunctionCell(c.Cells().GetItems() + c.OutputEnd(), builtin);
                c.PatchCount(c.EmitOperator(OP_CALL), count);
            }
            return 1;
        }
    }
    const int32_t count = c.ParseExpression(-1);
    c.ClearPending();
    // The callee was compiled before its arguments but belongs behind them: f, x, y becomes x, y,
    // f, followed by call(2). Counts inside the callee are relative and survive the move.
    c.Rotate(start, end, c.OutputEnd());
    c.PatchCount(c.EmitOperator(MakeOperatorWord(OP_CALL, calleeIsReference ? 1 : 0)), count);
    return 1;
}

int32_t CallOrIndex(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& /*h*/, uint32_t word, int32_t start) {
    switch (OperatorModifier(word)) {
    case BRACKET_ROUND:
        return Call(c, start);
    case BRACKET_SQUARE:
        return Index(c, start);
    default:
        return 1;
    }
}

int32_t StatementModifier(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& h, uint32_t /*word*/, int32_t start) {
    return CompileStatementModifier(c, h, start);
}

// Compiles "if" with its block as condition, branch, block, and turns that into the layout of
// Conditional once an "else" or "elsif" shows up. An "elsif" is compiled as a nested If in the
// else part.
int32_t If(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& h, uint32_t word, int32_t start) {
    // The "elsif" case calls If directly and not through ParseExpression, so a long chain needs
    // its own nesting check.
    const EXPRESSION_COMPILER::NESTING nesting(c);
    if (!nesting.Allowed()) return 0;
    // With the minimum 0 the condition stops before an opening brace and leaves it pending; the
    // next ParseExpression call finds it there and compiles the block.
    c.ParseExpression(0);
    const int32_t branch = c.EmitOperator(OP_AND);
    c.ParseExpression(EXPRESSION_COMPILER::STATEMENT_POWER);
    c.PatchCount(branch, c.OutputEnd() - branch - 1);
    // The end of a block arrives as a pending drop. It has to be cleared here, or an "else" behind
    // the block could not be read.
    if (c.PendingIsOperator(OP_DROP)) c.ClearPending();
    const int32_t before = c.OutputEnd();
    // Reads ahead for "else" or "elsif". Neither has a prefix handler, so both come back as the
    // pending keyword with no values and no new cells.
    if (c.ParseExpression(EXPRESSION_COMPILER::STATEMENT_POWER) > 0 || c.OutputEnd() != before) return 1;
    const bool elsif = c.PendingIsKeyword(ATOM_ELSIF);
    if (!elsif && !c.PendingIsKeyword(ATOM_ELSE)) return 1;
    c.ClearPending();
    const int32_t count = OperatorCount(WordOf(c.Cell(branch)));
    // Changes the operator in place and keeps its count, which still covers just the first part;
    // the jump emitted next lands directly behind it.
    c.Cell(branch).SetOperator(MakeOperatorWord(OP_CONDITIONAL, 0, count));
    const int32_t jump = c.EmitOperator(OP_JUMP);
    if (elsif) {
        If(c, h, word, start);
    } else {
        c.ParseExpression(EXPRESSION_COMPILER::STATEMENT_POWER);
    }
    c.PatchCount(jump, c.OutputEnd() - jump - 1);
    return 1;
}

int32_t Return(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& /*h*/, uint32_t /*word*/, int32_t /*start*/) {
    // The minimum -2 leaves modifiers of power -3 to the caller, so in "return x if y" the
    // condition governs the whole return and not only x.
    c.ParseExpression(-2);
    c.EmitOperator(OP_RETURN);
    return 1;
}

// Indexed by operator code, 0 to 32. A null entry means the operator cannot stand in that place;
// the lookups check the range first.
struct HANDLER_TABLES {
    const EXPRESSION_HANDLER* prefix[33] = {};
    const EXPRESSION_HANDLER* infix[33] = {};
};

// The first value is the power, where a higher one binds tighter, the second the operator to emit
// where the handler uses it, the third marks a loop. "a + b * c" gives a, b, c, *, + because the
// right side of + is parsed from 7 up and so includes the product.
const EXPRESSION_HANDLER COMPARISON = {5, 0, false, Comparison};
const EXPRESSION_HANDLER ADDITIVE = {6, 0, false, Binary};
const EXPRESSION_HANDLER MULTIPLICATIVE = {7, 0, false, Binary};
const EXPRESSION_HANDLER ASSIGNMENT = {0, OP_ASSIGN, false, Assignment};
const EXPRESSION_HANDLER CALL_OR_INDEX = {9, OP_CALL, false, CallOrIndex};
const EXPRESSION_HANDLER COMMA = {-1, OP_COMMA, false, Comma};
const EXPRESSION_HANDLER MEMBER = {9, OP_ACCESS, false, Member};
const EXPRESSION_HANDLER LOGICAL_AND = {3, OP_AND, false, ShortCircuit};
const EXPRESSION_HANDLER LOGICAL_OR = {2, OP_OR, false, ShortCircuit};
const EXPRESSION_HANDLER DEFINED_OR = {2, OP_DEFINED_OR, false, ShortCircuit};
const EXPRESSION_HANDLER CONDITIONAL = {1, OP_CONDITIONAL, false, Conditional};
const EXPRESSION_HANDLER PATH_SUFFIX = {9, OP_MODEL_PATH, false, PathSuffix};
// Power 4 lies below the comparisons, so "!a == b" negates the result of the comparison.
const EXPRESSION_HANDLER PREFIX_NOT = {4, OP_NOT, false, Not};
const EXPRESSION_HANDLER PREFIX_MINUS = {8, OP_NEGATE, false, Minus};
const EXPRESSION_HANDLER PREFIX_EVALUATE = {8, OP_EVALUATE, false, Not};
const EXPRESSION_HANDLER PREFIX_GROUP = {10, OP_OPEN, false, Group};
const EXPRESSION_HANDLER PREFIX_PATH = {10, OP_MODEL_PATH, false, PathPrefix};
// Both keywords share one power and ShortCircuit groups to the right, so "a and b or c" means a
// and (b or c), unlike "&" and "|", where "&" binds tighter.
const EXPRESSION_HANDLER KEYWORD_AND = {-2, OP_AND, false, ShortCircuit};
const EXPRESSION_HANDLER KEYWORD_OR = {-2, OP_OR, false, ShortCircuit};
const EXPRESSION_HANDLER KEYWORD_IF = {-3, OP_AND, false, StatementModifier};
const EXPRESSION_HANDLER KEYWORD_UNLESS = {-3, OP_OR, false, StatementModifier};
const EXPRESSION_HANDLER KEYWORD_WHILE = {-3, OP_AND, true, StatementModifier};
const EXPRESSION_HANDLER KEYWORD_UNTIL = {-3, OP_OR, true, StatementModifier};
const EXPRESSION_HANDLER PREFIX_IF = {-5, OP_AND, false, If};
const EXPRESSION_HANDLER PREFIX_RETURN = {-3, OP_RETURN, false, Return};
const EXPRESSION_HANDLER PREFIX_KEYWORD_NOT = {-2, OP_NOT, false, Not};

// A local static is constructed at the first call, so the tables exist even when static
// initialization elsewhere asks for a handler.
HANDLER_TABLES& Tables() {
    static HANDLER_TABLES tables;
    return tables;
}

const EXPRESSION_HANDLER* PrefixHandler(uint32_t code) {
    InitCompilerHandlerTables();
    return code <= 32 ? Tables().prefix[code] : nullptr;
}

const EXPRESSION_HANDLER* PrefixKeywordHandler(uint32_t atom) {
    switch (atom) {
    case ATOM_IF:
        return &PREFIX_IF;
    case ATOM_RETURN:
        return &PREFIX_RETURN;
    case ATOM_NOT:
        return &PREFIX_KEYWORD_NOT;
    default:
        return nullptr;
    }
}

}  // namespace

// Fills the tables once, at the first lookup. Closing brackets, the statement separator and the
// ":" of a conditional get no infix handler: they end an expression and stay pending for the
// caller that waits for them.
void InitCompilerHandlerTables() {
    static const bool filled = [] {
        HANDLER_TABLES& t = Tables();
        for (uint32_t code = OP_EQUAL; code <= OP_NOT_EQUAL; ++code) t.infix[code] = &COMPARISON;
        t.infix[OP_ADD] = t.infix[OP_SUBTRACT] = &ADDITIVE;
        t.infix[OP_DIVIDE] = t.infix[OP_MULTIPLY] = t.infix[OP_MOD] = &MULTIPLICATIVE;
        t.infix[OP_ASSIGN] = &ASSIGNMENT;
        t.infix[OP_OPEN] = &CALL_OR_INDEX;
        t.infix[OP_COMMA] = &COMMA;
        t.infix[OP_DOT] = t.infix[OP_ARROW] = &MEMBER;
        t.infix[OP_AND] = &LOGICAL_AND;
        t.infix[OP_OR] = &LOGICAL_OR;
        t.infix[OP_DEFINED_OR] = &DEFINED_OR;
        t.infix[OP_CONDITIONAL] = &CONDITIONAL;
        t.infix[OP_MODEL_PATH] = &PATH_SUFFIX;
        t.prefix[OP_NOT] = &PREFIX_NOT;
        t.prefix[OP_SUBTRACT] = &PREFIX_MINUS;
        t.prefix[OP_MULTIPLY] = &PREFIX_EVALUATE;
        t.prefix[OP_OPEN] = &PREFIX_GROUP;
        t.prefix[OP_MODEL_PATH] = &PREFIX_PATH;
        return true;
    }();
    (void)filled;
}

HANDLER_RECORD OperatorHandlerRecord(uint32_t index) {
    InitCompilerHandlerTables();
    return {1, index, index <= 32 ? Tables().infix[index] : nullptr};
}

HANDLER_RECORD KeywordHandlerRecord(uint32_t atom) {
    const EXPRESSION_HANDLER* handler = nullptr;
    switch (atom) {
    case ATOM_IF:
        handler = &KEYWORD_IF;
        break;
    case ATOM_UNLESS:
        handler = &KEYWORD_UNLESS;
        break;
    case ATOM_WHILE:
        handler = &KEYWORD_WHILE;
        break;
    case ATOM_UNTIL:
        handler = &KEYWORD_UNTIL;
        break;
    case ATOM_AND:
        handler = &KEYWORD_AND;
        break;
    case ATOM_OR:
        handler = &KEYWORD_OR;
        break;
    default:
        break;
    }
    return {2, atom, handler};
}

// Moves the condition in front of the statement it follows: S, C becomes C, branch, S. A loop adds
// a drop behind the branch and a jump back at the end. With one cell each and start 0: C,
// branch(3), drop, S, jump(-5); the jump at index 4 leads to 4 + 1 - 5 = 0, and the branch to 5,
// behind the loop.
int32_t CompileStatementModifier(EXPRESSION_COMPILER& c, const EXPRESSION_HANDLER& h, int32_t start) {
    const int32_t statementEnd = c.OutputEnd();
    // The minimum -2 admits "and", "or" and "not" in the condition but leaves a further modifier
    // for the whole statement.
    if (c.ParseExpression(-2) == 0 && c.OutputEnd() == statementEnd) return 1;   // no condition: nothing more
    // The two extra cells are the drop and the jump, which are inserted later but must already be
    // counted here.
    const int32_t length = statementEnd - start + (h.loop ? 2 : 0);
    c.PatchCount(c.EmitOperator(h.code), length);
    const int32_t conditionLength = c.OutputEnd() - statementEnd;   // with the branch
    c.Rotate(start, statementEnd, c.OutputEnd());
    if (h.loop) {
        c.InsertOperatorCell(start + conditionLength, OP_DROP);
        const int32_t jump = c.EmitOperator(OP_JUMP);
        c.PatchCount(jump, start - c.OutputEnd());
    }
    return 1;
}

// Reads the rest of a path straight from the text, character by character, so that a path ends
// where "." or a bracket does not follow at once. ".a.b" adds two string cells and ends in a path
// operator with the count 2.
int32_t CompileModelPathRest(EXPRESSION_COMPILER& c, uint32_t word, int32_t /*start*/, int32_t segments) {
    UI_PARSER& parser = c.GetParser();
    // Raw text follows only when no token was read ahead.
    while (parser.GetExpressionState().pushedBack == 0 && !c.HasPending()) {
        const char next = parser.Peek();
        if (next == '.') {
            parser.Advance();
            const CSTRING_REF name = parser.ReadIdentifier();
            if (name.length == 0) {
                c.ReportError(EMPTY_PATH_AFTER_DOT);
                break;
            }
            c.InsertCell(c.OutputEnd()).SetStringN(name.text, name.length);
            ++segments;
        } else if (next == '[' || next == '{') {
            parser.Advance();
            CompileBracketPart(c, word, segments);
        } else {
            break;
        }
    }
    // The mask drops a count left in the word but keeps the scope modifier that a bracket part may
    // have set.
    c.PatchCount(c.EmitOperator(word & 0xFFFF), segments);
    c.OperandIsModelReference() = true;
    return 1;
}

// --- EXPRESSION_COMPILER ---

int32_t EXPRESSION_COMPILER::EmitOperator(uint32_t word) {
    const int32_t position = OutputEnd();
    InsertOperatorCell(position, word);
    return position;
}

// Opens a gap by moving the cells behind `position` as bytes. The returned reference holds only
// until the next change of the array.
VARIANT& EXPRESSION_COMPILER::InsertCell(int32_t position) {
    VARIANT_ARRAY& cells = state_.tokens;
    cells.AddEmpty();
    VARIANT* items = cells.GetItems();
    const int32_t last = cells.GetCount() - 1;
    if (position < last) {
        std::memmove(static_cast<void*>(items + position + 1), static_cast<const void*>(items + position),
                     size_t(last - position) * sizeof(VARIANT));
    }
    // Constructs without destroying: after the move the slot still has the bytes of the cell now
    // one place further on, and releasing them would release that cell's payload.
    new (&items[position]) VARIANT();
    return items[position];
}

VARIANT* EXPRESSION_COMPILER::InsertFunctionCell(VARIANT* position, BUILTIN_FUNCTION* function) {
    // An offset survives the growth that may move the cells.
    const int32_t offset = int32_t(position - state_.tokens.GetItems());
    VARIANT& cell = InsertCell(offset);
    cell.Reset(VT_FUNCTION);
    cell.SetPayload(reinterpret_cast<uintptr_t>(function));
    return &cell;
}

VARIANT& EXPRESSION_COMPILER::InsertOperatorCell(int32_t position, uint32_t word) {
    VARIANT& cell = InsertCell(position);
    cell.SetOperator(word);
    return cell;
}

void EXPRESSION_COMPILER::RemoveCell(int32_t index) {
    if (index >= 0 && index < state_.tokens.GetCount()) state_.tokens.RemoveAt(index);
}

void EXPRESSION_COMPILER::RemoveCells(int32_t first, int32_t end) {
    end = std::min(end, OutputEnd());
    if (first < end) state_.tokens.EraseIndices(first, end);
}

// Replaces the count and keeps code and modifier. A count that does not fit is stored as 0 and
// noted in `tooLong`; parsing goes on, and Finish reports the error and discards the code.
void EXPRESSION_COMPILER::PatchCount(int32_t index, int32_t count) {
    if (count > MAX_OPERATOR_COUNT || count < MIN_OPERATOR_COUNT) {
        state_.tooLong = true;
        count = 0;
    }
    VARIANT& cell = Cell(index);
    cell.SetOperator(WithCount(WordOf(cell), count));
}

// Swaps two neighbouring blocks, [first, middle) and [middle, end), without copying or destroying
// a cell. Counts stay right within a block moved as a whole; one that reaches across the blocks
// would not.
void EXPRESSION_COMPILER::Rotate(int32_t first, int32_t middle, int32_t end) {
    if (first >= middle || middle >= end) return;
    VARIANT* items = state_.tokens.GetItems();
    // Cells move as plain bytes.
    struct RAW {
        unsigned char bytes[sizeof(VARIANT)];
    };
    RAW* raw = reinterpret_cast<RAW*>(items);
    std::rotate(raw + first, raw + middle, raw + end);
}

void EXPRESSION_COMPILER::SetPendingOperator(uint32_t word) {
    state_.pendingState = EXPRESSION_STATE::OPERATOR_PENDING;
    state_.pendingCode = word;
    state_.pendingHandler = OperatorHandlerRecord(OperatorCode(word)).handler;
}

void EXPRESSION_COMPILER::SetPendingKeyword(uint32_t atom) {
    state_.pendingState = EXPRESSION_STATE::KEYWORD_PENDING;
    state_.pendingCode = atom;
    state_.pendingHandler = KeywordHandlerRecord(atom).handler;
}

void EXPRESSION_COMPILER::ClearPending() {
    state_.pendingState = EXPRESSION_STATE::NOTHING_PENDING;
    state_.pendingCode = 0;
    state_.pendingHandler = nullptr;
}

void EXPRESSION_COMPILER::ReportError(const char* message) const { parser_.ReportError(PARSE_ERROR_CODE, message); }

// Gives an index and not the pointer, since a later insertion may move the cells. The token is
// part of the array now: it either stays as an operand or has to be removed or unread.
int32_t EXPRESSION_COMPILER::ReadToken() {
    VARIANT* cell = parser_.NextExpressionToken();
    return int32_t(cell - state_.tokens.GetItems());
}

// Compiles one expression at the end of the output and returns how many values it leaves, 0 when
// there was no operand. An operator or keyword that does not belong to it remains pending, so
// callers check or clear it.
int32_t EXPRESSION_COMPILER::ParseExpression(int32_t minimum) {
    // An end already pending belongs to whoever opened the group or statement; reading on would
    // skip past it.
    if (state_.pendingState == EXPRESSION_STATE::OPERATOR_PENDING &&
        (OperatorCode(state_.pendingCode) == OP_CLOSE || OperatorCode(state_.pendingCode) == OP_DROP)) {
        return 0;
    }
    const NESTING nesting(*this);
    if (!nesting.Allowed()) return 0;
    const int32_t start = OutputEnd();
    modelReference_ = false;
    int32_t values = 0;
    if (!HasPending()) {
        const int32_t index = ReadToken();
        VARIANT& token = Cell(index);
        // OP_CURRENT_INDEX has the type of an operator but stands for a value, so it is kept as an
        // operand.
        if (IsOperator(token) && OperatorCode(WordOf(token)) != OP_CURRENT_INDEX) {
            const uint32_t word = WordOf(token);
            RemoveCell(index);
            if (minimum < -2 && word == WORD_OPEN_BRACE) {
                CompileBlock();
                return 1;
            }
            const EXPRESSION_HANDLER* handler = PrefixHandler(OperatorCode(word));
            if (handler == nullptr) {
                SetPendingOperator(word);
                return 0;
            }
            values = handler->run(*this, *handler, word, start);
        } else if (IsKeyword(token)) {
            const uint32_t atom = token.GetAtom();
            RemoveCell(index);
            const EXPRESSION_HANDLER* handler = PrefixKeywordHandler(atom);
            // A keyword too weak for this place is not applied: after "&", with the minimum 3, a
            // "not" of power -2 is left pending.
            if (handler == nullptr || handler->power < minimum) {
                SetPendingKeyword(atom);
                return 0;
            }
            values = handler->run(*this, *handler, atom, start);
        } else {
            values = 1;
            modelReference_ = token.GetType() == VT_MODEL_PATH || token.GetType() == VT_MODEL;
        }
    }
    return ContinueInfix(minimum, start, values);
}

// Extends the left operand, the output from `start`, while operators of sufficient power follow.
// In "a * b + c" the call for b leaves "+" pending, the product is emitted, and the outer loop
// finds "+" without reading again.
int32_t EXPRESSION_COMPILER::ContinueInfix(int32_t minimum, int32_t start, int32_t values) {
    for (;;) {
        if (!HasPending()) {
            const int32_t index = ReadToken();
            VARIANT& token = Cell(index);
            if (IsOperator(token) && OperatorCode(WordOf(token)) != OP_CURRENT_INDEX) {
                const uint32_t word = WordOf(token);
                RemoveCell(index);
                SetPendingOperator(word);
            } else if (IsKeyword(token)) {
                const uint32_t atom = token.GetAtom();
                RemoveCell(index);
                SetPendingKeyword(atom);
            } else {
                UnreadToken();
                return values;
            }
        }
        if (state_.pendingState == EXPRESSION_STATE::OPERATOR_PENDING && state_.pendingCode == WORD_OPEN_BRACE) {
            // Inside an expression an opening brace is left pending, which lets the condition of
            // an "if" end before its block.
            if (minimum >= -2) return values;
            ClearPending();
            CompileBlock();
            ++values;
            continue;
        }
        const EXPRESSION_HANDLER* handler = state_.pendingHandler;
        if (handler == nullptr || handler->power < minimum) return values;
        const uint32_t word = state_.pendingCode;
        ClearPending();
        // Keeps whether the finished left operand is a model reference for the handler about to
        // run, as Call asks for it; the current flag is then free for the result.
        leftModelReference_ = modelReference_;
        modelReference_ = false;
        const int32_t result = handler->run(*this, *handler, word, start);
        // A handler's result replaces the left operand, while a comma adds to it: "a, b, c" counts
        // 1, 2, 3.
        values = handler->run == Comma ? values + result : result;
    }
}

void EXPRESSION_COMPILER::CompileBlock() {
    ParseStatementList();
    // A closing brace also ends the statement, so "{ a } b" needs no separator behind the block.
    if (PendingIsOperator(OP_CLOSE)) SetPendingOperator(OP_DROP);
}

// Compiles statements up to a pending token that is no separator, or the end of the text. "a; b"
// becomes a, drop, b: a drop follows a statement that left values, so empty statements add
// nothing.
void EXPRESSION_COMPILER::ParseStatementList() {
    const int32_t first = OutputEnd();
    for (;;) {
        const int32_t before = state_.tokens.GetCount();
        const int32_t unread = state_.pushedBack;
        const char* position = parser_.GetCurrent();
        const int32_t values = ParseExpression(STATEMENT_POWER);
        if (PendingIsOperator(OP_DROP)) {
            ClearPending();
            if (values > 0) EmitOperator(OP_DROP);
            continue;
        }
        if (HasPending()) break;
        // Nothing read and nothing left to read again: done.
        if (state_.tokens.GetCount() == before && state_.pushedBack == unread && parser_.GetCurrent() == position) break;
    }
    const int32_t end = OutputEnd();
    // The value of the last statement is the result of the list, so the drop behind it goes.
    // Comparing with `first` protects a drop emitted before this list.
    if (end > first && IsOperator(Cell(end - 1)) && WordOf(Cell(end - 1)) == OP_DROP) RemoveCell(end - 1);
}

// Resets the state and returns the index where this compilation's output starts. Cells below it
// belong to others and stay untouched; Finish needs the index to cut out just the new ones.
int32_t EXPRESSION_COMPILER::Begin() {
    // Tokens left over from an earlier compilation are not output.
    VARIANT_ARRAY& cells = state_.tokens;
    if (state_.pushedBack > 0) cells.EraseIndices(cells.GetCount() - state_.pushedBack, cells.GetCount());
    state_.pushedBack = 0;
    state_.ended = false;
    state_.tooLong = false;
    state_.depth = 0;
    ClearPending();
    return cells.GetCount();
}

VARIANT_LIST* EXPRESSION_COMPILER::Finish(int32_t first) {
    VARIANT_ARRAY& cells = state_.tokens;
    int32_t end = OutputEnd();
    cells.EraseIndices(end, cells.GetCount());
    state_.pushedBack = 0;
    if (end > first && IsOperator(Cell(end - 1)) && WordOf(Cell(end - 1)) == OP_DROP) RemoveCell(--end);
    ClearPending();
    // Counts stored as 0 would send branches to wrong cells, so the whole code is replaced by a
    // single empty cell.
    if (state_.tooLong) {
        ReportError(EXPRESSION_TOO_LONG);
        cells.EraseIndices(first, end);
        cells.AddEmpty();
        end = first + 1;
        state_.tooLong = false;
    }
    state_.ended = false;
    return cells.CutToList(first, end);
}

VARIANT_LIST* EXPRESSION_COMPILER::CompileStatements() {
    const int32_t first = Begin();
    ParseStatementList();
    return Finish(first);
}

VARIANT_LIST* EXPRESSION_COMPILER::CompileGroup() {
    const uint32_t flags = parser_.GetFlags();
    parser_.SetFlags(flags & ~UI_PARSER::LINE_COMMENTS);
    const int32_t first = Begin();
    ParseStatementList();
    VARIANT_LIST* code = Finish(first);
    parser_.SetFlags(flags);
    return code;
}

// Compiles just one path and runs the path handlers directly, without a statement list, so text
// behind the path is left to the parser. A given base is moved in as the first cell, where
// PathSuffix expects its left operand; without one the base is the expression in the bracket.
VARIANT_LIST* EXPRESSION_COMPILER::CompileValuePath(uint32_t word, VARIANT* base) {
    const uint32_t flags = parser_.GetFlags();
    parser_.SetFlags(flags & ~UI_PARSER::LINE_COMMENTS);
    const int32_t first = Begin();
    if (base != nullptr) {
        state_.tokens.AddEmpty()->MoveAssign(*base);
        PathSuffix(*this, PATH_SUFFIX, word, first);
    } else {
        PathPrefix(*this, PREFIX_PATH, word, first);
    }
    VARIANT_LIST* code = Finish(first);
    parser_.SetFlags(flags);
    return code;
}

// --- FlagOperators ---

namespace {

// Tells what produced a value. FlagOperators acts on ACCESS and CONDITIONAL_ENTRY; the other two
// merely hold a place on the stack.
enum ENTRY_KIND : uint8_t { LEAF, NON_LEAF, ACCESS, CONDITIONAL_ENTRY };

struct STACK_ENTRY {
    ENTRY_KIND kind;
    int32_t cell;
};

void SetTop(std::vector<STACK_ENTRY>& stack, ENTRY_KIND kind, int32_t cell) {
    if (stack.empty()) {
        stack.push_back({kind, cell});
    } else {
        stack.back() = {kind, cell};
    }
}

void Pop(std::vector<STACK_ENTRY>& stack, int32_t count) {
    while (count-- > 0 && !stack.empty()) stack.pop_back();
}

}  // namespace

// Plays the cells through on a stack of entries that remember which cell made each value, then
// sets `mode` as the modifier of the accesses whose values remain. In a, b, keys(1), c, access(1),
// the code of "a[b.c]", the last access pops the inner one and alone is flagged.
void EXPRESSION_COMPILER::FlagOperators(int32_t first, int32_t end, uint32_t mode) {
    end = std::min(end, OutputEnd());
    std::vector<STACK_ENTRY> stack;
    int32_t i = first;
    while (i < end) {
        const VARIANT& cell = Cell(i);
        if (!IsOperator(cell) || OperatorCode(WordOf(cell)) == OP_CURRENT_INDEX) {
            const uint8_t type = cell.GetType();
            const bool leaf = type == VT_ATOM || type == VT_IMMEDIATE || type == VT_MODEL_PATH || type == VT_MODEL ||
                              type == VT_OBJECT;
            stack.push_back({leaf ? LEAF : NON_LEAF, i});
            ++i;
            continue;
        }
        const uint32_t word = WordOf(cell);
        const uint32_t code = OperatorCode(word);
        const int32_t count = OperatorCount(word);
        const uint32_t modifier = word & 0xFF00;
        int32_t next = i + 1;
        switch (code) {
        case OP_MEMBER_KEYS:
            SetTop(stack, ACCESS, i);
            // The keys stand behind their operator as plain data and must not be pushed as values.
            next = i + 1 + std::max(count, 0);
            break;
        case OP_CALL:
        case OP_ACCESS:
        case OP_MODEL_PATH:
            // One more than the count, for the callee or base that comes with the arguments, keys
            // or segments.
            Pop(stack, count + 1);
            stack.push_back({code == OP_ACCESS ? ACCESS : LEAF, i});
            break;
        case OP_ASSIGN:
            Pop(stack, 1);
            break;
        case OP_NOT:
        case OP_NEGATE:
            SetTop(stack, NON_LEAF, i);
            break;
        case OP_EVALUATE:
        case OP_KEEP_REFERENCE:
            SetTop(stack, LEAF, i);
            break;
        case OP_AND:
        case OP_OR:
        case OP_DEFINED_OR:
            next = i + 1 + std::max(count, 0);
            // A compound branch leaves the entry of the assignment's target as it is; its count
            // also skips the right side and the assign operator.
            if (modifier == 0) SetTop(stack, NON_LEAF, i);
            break;
        case OP_DROP:
            stack.clear();
            break;
        case OP_CONDITIONAL: {
            SetTop(stack, CONDITIONAL_ENTRY, i);
            next = i + 1 + std::max(count, 0);
            // The else part lies behind the jump and yields the same single value, so both parts
            // are skipped here and looked at separately at the end.
            if (next < end && IsOperatorCode(Cell(next), OP_JUMP)) next += 1 + std::max(OperatorCount(WordOf(Cell(next))), 0);
            break;
        }
        case OP_JUMP:
            // The jump of a loop has a negative count; taking it as 0 keeps the scan moving
            // forward, so it ends.
            next = i + 1 + std::max(count, 0);
            break;
        default:
            if (code <= OP_MOD) {
                // For "x += y" the compound operator leaves both entries and the assign operator
                // behind it pops one. A plain operator turns its two operands into one value.
                if ((modifier & WORD_COMPOUND) == 0) {
                    Pop(stack, 1);
                    SetTop(stack, NON_LEAF, i);
                }
                if ((modifier & WORD_CHAIN) != 0) next = i + 1 + std::max(count, 0);
            }
            break;
        }
        i = next;
    }
    for (const STACK_ENTRY& entry : stack) {
        if (entry.kind == ACCESS) {
            VARIANT& access = Cell(entry.cell);
            access.SetOperator(WordOf(access) | ((mode & 0xFF) << 8));
        } else if (entry.kind == CONDITIONAL_ENTRY) {
            const int32_t thenFirst = entry.cell + 1;
            const int32_t thenEnd = std::min(end, thenFirst + std::max(OperatorCount(WordOf(Cell(entry.cell))), 0));
            // Either part may supply the value, so "(c ? a.x : b.y) = 1" has to flag the access in
            // both.
            FlagOperators(thenFirst, thenEnd, mode);
            if (thenEnd < end && IsOperatorCode(Cell(thenEnd), OP_JUMP)) {
                const int32_t elseEnd = std::min(end, thenEnd + 1 + std::max(OperatorCount(WordOf(Cell(thenEnd))), 0));
                FlagOperators(thenEnd + 1, elseEnd, mode);
            }
        }
    }
}

// --- Compiling whole texts ---

VARIANT_LIST* UI_PARSER::CompileExpressionTail() {
    const uint32_t flags = flags_;
    flags_ &= ~LINE_COMMENTS;
    VARIANT_LIST* code = EXPRESSION_COMPILER(*this).CompileStatements();
    flags_ = flags;
    return code;
}

// Borrows the parser for a separate text and restores its own text before returning on both paths.
// A null text is compiled as an empty one; without code the result is null.
DYNAMIC_OBJECT* CompileTextToExpressionObject(UI_PARSER& parser, const char* text) {
    const UI_PARSER::SAVED_TEXT saved = parser.SwapText(text, text != nullptr ? int32_t(std::strlen(text)) : 0);
    parser.SetFlags((saved.flags & ~UI_PARSER::LINE_COMMENTS) | UI_PARSER::EXPRESSION_TEXT);
    VARIANT_LIST* code = EXPRESSION_COMPILER(parser).CompileStatements();
    parser.RestoreText(saved);
    if (code == nullptr) return nullptr;
    return new EXPRESSION_OBJECT(code, parser.GetOwner());
}
