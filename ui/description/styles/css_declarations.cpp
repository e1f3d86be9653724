// The declaration block reader of style sheets.
#include "basic/atom_table.h"
#include "ui/description/styles/css_rule_group.h"
#include "ui/description/ui_parser.h"

namespace {

// Only the parser's text is folded, so the word must be given in lower case. Nothing is consumed;
// the caller skips the word itself.
bool FollowsNoCase(const UI_PARSER& parser, const char* word) {
    const char* p = parser.GetCurrent();
    for (; *word != 0; ++word, ++p) {
        if (p >= parser.GetEnd() || *p == 0) return false;
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != *word) return false;
    }
    return true;
}

void Skip(UI_PARSER& parser, int32_t count) {
    for (int32_t i = 0; i < count; ++i) parser.Advance();
}

// The most declarations one rule's 16-bit counts hold (ordinary ones
// count 4 each, important ones 8).
constexpr int32_t MAX_RULE_DECLARATIONS = 0x1FFF;

uint32_t BindingAtom() { return GetGlobalAtomTable()->GetId("BINDING", 7, true, false); }

}  // namespace

// Ordinary cells gather on the parser's attribute stack above `base` and are copied to the group
// at the end, while important ones move there at once. A rule's important cells therefore lie just
// before its ordinary ones. A null rule means a params block, whose cells are bracketed by markers
// instead.
void CssReadDeclarations(UI_PARSER& parser, CSS_RULE_GROUP& group, CSS_RULE* rule) {
    GROWABLE_ARRAY<ATTRIBUTE_CELL>& stack = parser.GetAttributeStack();
    // Cells already on the stack belong to someone else; only those above this mark are counted,
    // copied and removed here.
    const int32_t base = stack.GetCount();
    parser.SkipSpace();
    if (parser.Peek() == '}') {
        parser.Advance();
    } else {
        for (;;) {
            // Ordinary cells still on the stack and important ones already moved count together.
            // At 0x1FFF cells of 8 each the count is 0xFFF8, which still fits 16 bits.
            if (rule != nullptr && stack.GetCount() - base + rule->ImportantCells() >= MAX_RULE_DECLARATIONS) break;
            const CSTRING_REF name = parser.ReadIdentifier();
            if (name.length == 0) break;
            const uint32_t atom = GetGlobalAtomTable()->GetId(name.text, name.length, true, rule != nullptr);
            parser.SkipSpace();
            if (parser.Peek() == ':' || parser.Peek() == '=') parser.Advance();
            parser.SkipSpace();
            bool constant = rule == nullptr;
            if (FollowsNoCase(parser, "const(")) {
                // Skips "const" but not the "(", which is left to open the expression.
                Skip(parser, 5);
                constant = true;
            }
            ATTRIBUTE_CELL* cell = stack.AppendZeroed();
            if (cell == nullptr) break;   // the heap refused: the block ends here
            cell->value = VARIANT();
            cell->atom = atom;
            const char c = parser.Peek();
            // With no value before "!", ";" or "}" the cell keeps the default value set above.
            if (c != '!' && c != ';' && c != '}') parser.ReadExpressionToken(cell->value, nullptr);
            bool lineEnd = parser.SkipSpace();
            if (parser.Peek() == ',') lineEnd = parser.AppendValueList(cell->value);
            if (constant) cell->value.SetStyleFlags(VARIANT::STYLE_VALUE);
            if (rule != nullptr) {
                bool important = false;
                if (!lineEnd && parser.Peek() == '!') {
                    important = true;
                    if (FollowsNoCase(parser, "!important")) {
                        Skip(parser, 10);
                        lineEnd = parser.SkipSpace();
                    }
                }
                if (atom == BindingAtom()) rule->extra |= CSS_RULE::BINDS_MODELS;
                if (important) {
                    rule->extra = uint16_t(rule->extra + CSS_RULE::IMPORTANT_UNIT);
                    group.AppendCell(*cell);
                    // The cell now lives in the group; taking it off the stack keeps it out of the
                    // ordinary count.
                    stack.Truncate(stack.GetCount() - 1);
                }
            }
            if (!lineEnd && parser.Peek() == ';') {
                parser.Advance();
                parser.SkipSpace();
            }
            if (parser.Peek() == '}') {
                parser.Advance();
                break;
            }
        }
    }
    const int32_t count = stack.GetCount() - base;
    if (rule != nullptr) {
        // The important cells are in the group by now, so this is the index of the first ordinary
        // one. With 10 cells before the rule, 2 important and 3 ordinary, it is 12: important
        // cells at 10 and 11, ordinary at 12 to 14.
        rule->declarations = uint32_t(group.GetCellCount());
        rule->ordinaryCount = uint16_t(rule->ordinaryCount + count * CSS_RULE::ORDINARY_UNIT);
    } else {
        group.AddMarker(uint32_t(group.GetCellCount()), CSS_CELL_MARKER::BLOCK_START);
    }
    for (int32_t i = base; i < stack.GetCount(); ++i) group.AppendCell(stack[i]);
    stack.Truncate(base);
    if (rule == nullptr) group.AddMarker(uint32_t(group.GetCellCount()), CSS_CELL_MARKER::BLOCK_END);
}
