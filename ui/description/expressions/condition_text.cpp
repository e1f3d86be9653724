/*
 * Translates a condition text into postfix cells: operands first, then their operator.
 * CompileConditionText splits the text at the and/or marks and passes each trimmed term to
 * EmitTerm, which treats it as a comparison or a single flag. The emitters append a constant or a
 * model pointer for each operand. Only when the cells are all in place does FixConditionJumps fill
 * in how far each and/or cell may skip, since those distances depend on cells that come later.
 */
#include "ui/description/expressions/condition_text.h"

#include "basic/base_atoms.h"
#include "basic/imodel.h"
#include "basic/variant_array.h"
#include "databind/model_path.h"
#include "databind/slots.h"
#include "ui/description/expressions/expression_words.h"
#include "ui/description/scope_frame.h"

#include <cstring>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A text of blanks alone gives an empty text.
std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t end = text.size();
    while (first < end && IsBlank(text[first])) ++first;
    while (end > first && IsBlank(text[end - 1])) --end;
    return text.substr(first, end - first);
}

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// A text without the prefix comes back whole, so operands may be written with or without it.
std::string WithoutPrefix(const std::string& text, const char* prefix) {
    return StartsWith(text, prefix) ? text.substr(std::strlen(prefix)) : text;
}

// The model of that kind at the path, or null; nothing is logged.
IMODEL* LookUp(const std::string& path, int32_t kind) {
    MODEL_PATH_REGISTRY* registry = GetModelPathRegistry();
    if (path.empty() || registry == nullptr || !registry->IsAvailable()) return nullptr;
    const int32_t length = int32_t(path.size());
    // GetModel is reached only for a model known to exist in that kind, so a name of another kind
    // gives null.
    if (!registry->ModelExists(kind, path.data(), length)) return nullptr;
    return registry->GetModel(kind, path.data(), length);
}

// A decimal 32-bit integer; digits beyond the range saturate.
int32_t ParseInt(const std::string& text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps the 64-bit value from overflowing however long the text
        // is. The cap is one above the largest int so that -2147483648 can still be formed; a
        // positive value is lowered to 2147483647 below.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) value = 2147483647LL;
    return int32_t(value);
}

// The current list item's index from the active scope frames; 0 when no
// frame answers.
int32_t CurrentIndex() {
    VARIANT value;
    int32_t index = 0;
    if (ResolveValueInScopeFrames(nullptr, ATOM_INDEX, value)) {
        // A frame may answer with a model instead of a number; its present value is loaded before
        // it is read as an int.
        if (value.GetType() == VT_MODEL) {
            VARIANT loaded;
            loaded.LoadFromValue(value.GetModel(), false);
            value.MoveAssign(loaded);
        }
        index = value.AsInt();
    }
    value.Clear();
    return index;
}

// The caller puts the constant in the cell first; a null model leaves it there.
void EmitModelOr(VARIANT& cell, IMODEL* model) {
    if (model != nullptr) cell.SetPointer(model);
}

void EmitNumeric(VARIANT_ARRAY& cells, const std::string& operand) {
    VARIANT& cell = *cells.AddEmpty();
    // A minus counts as a sign only before a digit, so "-3" is a number while "-x" is looked up as
    // a model name.
    const bool number = (!operand.empty() && IsDigit(operand[0])) ||
                        (operand.size() > 1 && operand[0] == '-' && IsDigit(operand[1]));
    if (number) {
        cell.SetInt(ParseInt(operand));
    } else if (operand == "$i" || operand == "$n") {
        // The index is stored as a constant and does not follow later changes. For index 4, "$i"
        // gives 4 and "$n" gives 5.
        cell.SetInt(CurrentIndex() + (operand == "$n" ? 1 : 0));
    } else {
        // An int model wins over a timespan model of the same name.
        IMODEL* model = LookUp(operand, MODEL_KIND_INT);
        if (model == nullptr) model = LookUp(operand, MODEL_KIND_TIMESPAN);
        cell.SetInt(0);
        EmitModelOr(cell, model);
    }
}

void EmitText(VARIANT_ARRAY& cells, const std::string& operand) {
    VARIANT& cell = *cells.AddEmpty();
    if (!operand.empty() && operand[0] == '"') {
        // Drops the first and last characters: "abc" with its quotes has 5 characters and leaves
        // 3. A lone quote gives the empty text.
        const std::string inner = operand.size() >= 2 ? operand.substr(1, operand.size() - 2) : std::string();
        cell.SetStringN(inner.data(), int32_t(inner.size()));
        return;
    }
    cell.SetString("");
    EmitModelOr(cell, LookUp(WithoutPrefix(operand, "str:"), MODEL_KIND_CSTRING));
}

void EmitDate(VARIANT_ARRAY& cells, const std::string& operand) {
    VARIANT& cell = *cells.AddEmpty();
    cell.SetInt(0);
    EmitModelOr(cell, LookUp(WithoutPrefix(operand, "date:"), MODEL_KIND_DATE));
}

// The position is that of the first comparison mark. For "count >= 3" it is 6, and the equal sign
// after it moves the right side to 8, leaving "count" and "3". For "a != b" the mark found is the
// equal sign at 3; the character before it makes this "not equal" and ends the left side at 2.
void EmitComparison(VARIANT_ARRAY& cells, const std::string& term, size_t position) {
    uint32_t code = OP_EQUAL;
    size_t leftEnd = position;
    size_t rightStart = position + 1;
    const char mark = term[position];
    const bool equalFollows = position + 1 < term.size() && term[position + 1] == '=';
    if (mark == '=') {
        if (position > 0 && term[position - 1] == '!') {
            code = OP_NOT_EQUAL;
            leftEnd = position - 1;
        }
    } else {
        code = mark == '<' ? (equalFollows ? OP_LESS_EQUAL : OP_LESS) : (equalFollows ? OP_GREATER_EQUAL : OP_GREATER);
        if (equalFollows) ++rightStart;
    }
    const std::string left = Trim(term.substr(0, leftEnd));
    const std::string right = Trim(term.substr(rightStart));
    // One typed side settles how both are read: in name = "abc" the quote makes name a text model.
    // Without a quote or prefix, both sides are numeric.
    auto either = [&](const char* prefix) { return StartsWith(left, prefix) || StartsWith(right, prefix); };
    if (either("\"") || either("str:")) {
        EmitText(cells, left);
        EmitText(cells, right);
    } else if (either("date:")) {
        EmitDate(cells, left);
        EmitDate(cells, right);
    } else {
        EmitNumeric(cells, left);
        EmitNumeric(cells, right);
    }
    cells.AddEmpty()->SetOperator(MakeOperatorWord(code));
}

// The negation is removed first, then the kind mark: "!+count" looks up the int model "count" and
// negates it. Without a kind mark the name must be a bool model.
void EmitFlag(VARIANT_ARRAY& cells, std::string term) {
    const bool negated = !term.empty() && term[0] == '!';
    if (negated) term = Trim(term.substr(1));
    int32_t kind = MODEL_KIND_BOOL;
    if (!term.empty() && term[0] == '+') kind = MODEL_KIND_INT;
    if (!term.empty() && term[0] == '\'') kind = MODEL_KIND_WSTRING;
    if (kind != MODEL_KIND_BOOL) term = Trim(term.substr(1));
    // The cell stays nil when no model is found, and an empty term gives such a cell too, so there
    // is always an operand for the operators that follow.
    EmitModelOr(*cells.AddEmpty(), LookUp(term, kind));
    if (negated) cells.AddEmpty()->SetOperator(MakeOperatorWord(OP_NOT));
}

void EmitTerm(VARIANT_ARRAY& cells, const std::string& term) {
    const size_t position = term.find_first_of("<>=");
    if (position != std::string::npos) {
        EmitComparison(cells, term, position);
    } else {
        EmitFlag(cells, term);
    }
}

// A jump longer than a cell can carry stops short: the run still only
// moves forward and ends.
int32_t Distance(int32_t cells) { return cells > MAX_OPERATOR_COUNT ? MAX_OPERATOR_COUNT : cells; }

}  // namespace

void CompileConditionText(const char* text, VARIANT_ARRAY& cells) {
    const int32_t first = cells.GetCount();
    const std::string condition = text != nullptr ? text : "";
    size_t start = 0;
    // Runs once per term, so even an empty condition yields one cell. The operator cell goes
    // between the terms, and its jump is still unset.
    while (true) {
        const size_t separator = condition.find_first_of("&|", start);
        EmitTerm(cells, Trim(condition.substr(start, separator == std::string::npos ? std::string::npos : separator - start)));
        if (separator == std::string::npos) break;
        const char mark = condition[separator];
        cells.AddEmpty()->SetOperator(MakeOperatorWord(mark == '&' ? OP_AND : OP_OR));
        start = separator + 1;
        // A doubled mark counts as one, so "a && b" compiles like "a & b".
        if (start < condition.size() && condition[start] == mark) ++start;
    }
    // Passing first keeps cells that were in the array before this call unchanged.
    FixConditionJumps(cells, first);
}

void FixConditionJumps(VARIANT_ARRAY& cells, int32_t first) {
    const int32_t end = cells.GetCount();
    int32_t nextOr = end;
    // Walks backwards so that the nearest following "or" is known at each "and". In "a & b | c"
    // the cells are a, and, b, or, c. The "or" at 3 skips 5 - 3 - 1 = 1 cell, and the "and" at 1
    // skips 3 - 1 - 1 = 1 cell, which lands on the "or".
    for (int32_t i = end - 1; i >= first; --i) {
        VARIANT& cell = cells[i];
        if (cell.GetType() != VT_OPERATOR) continue;
        const uint32_t word = uint32_t(cell.GetPayload());
        const uint32_t code = OperatorCode(word);
        if (code == OP_OR) {
            cell.SetOperator(WithCount(word, Distance(end - i - 1)));
            nextOr = i;
        } else if (code == OP_AND) {
            // Without a later "or", nextOr is still the end, and the jump covers all remaining
            // cells.
            cell.SetOperator(WithCount(word, Distance(nextOr - i - 1)));
        }
    }
}
