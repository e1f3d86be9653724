/*
 * Reads short style sheets into rule groups, indexes them, and checks which rules the index
 * collects for hand-built nodes, in what order, and which cell wins. STYLE owns the groups and the
 * index, whose entries point back at the groups and their rules. A test calls STYLE::Read first,
 * then builds nodes, then has CollectMatchingRules fill a CSS_STYLE_RESULT that the chain
 * functions search. Other tests alter the evaluation bits of the rules, by state changes, resets
 * and a purge, and check what can still be collected.
 */
#include "ui/description/styles/css_reader.h"
#include "ui/description/styles/css_rule_index.h"

#include "basic/atom_table.h"
#include "basic/variant_array.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace css_rule_index_test {
namespace {

// Ids are compared as plain numbers, so the tests and the reader have to meet in the one global
// table; a name then gives the same id here as in the sheet.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// Style sheets read into groups (one per origin) and indexed.
struct STYLE {
    // Index entries point at these groups, so the groups are stored in place and, being declared
    // before the index, are destroyed after it. Two slots mean at most two calls of Read per
    // STYLE.
    CSS_RULE_GROUP groups[2];
    CSS_RULE_INDEX index;
    uint32_t ruleNumber = 0;
    int32_t used = 0;

    void Read(const std::string& text, uint32_t origin = 0) {
        CSS_RULE_GROUP& group = groups[used++];
        UI_PARSER parser(nullptr);
        parser.UseText(text.data(), int32_t(text.size()));
        CSS_READER(parser, origin, ruleNumber).ReadRules(group, CSS_READER::STYLE_SHEET);
        // Bits 2 make a rule an ordinary one, collected with state mode on or off. The loop covers
        // the group's own rules; those of a child group, such as an @media block, have to be set
        // through that child.
        for (int32_t i = 0; i < group.GetRuleCount(); ++i) group.GetRule(i).SetEvaluationBits(2);
        index.AddGroup(group);
    }
};

// -1 stands for a missing cell, so a table can expect absence as a number. No declaration looked
// up this way may therefore have the value -1.
int32_t IntOf(const ATTRIBUTE_CELL* cell) { return cell != nullptr ? cell->value.AsInt() : -1; }

// The first cell of each rule found, as the rule's number of "N" cells.
std::string Numbers(const CSS_STYLE_RESULT& result) {
    std::string numbers;
    for (const CSS_INDEX_ENTRY& entry : result.entries) {
        if (!numbers.empty()) numbers += " ";
        // declarations is the index of the rule's first cell in its group, so each rule needs at
        // least one declaration and the telling one has to come first.
        numbers += std::to_string(entry.group->GetCell(int32_t(entry.rule->declarations)).value.AsInt());
    }
    return numbers;
}

TEST(CssRuleIndex, CollectsFromTheNodesBucketsOnce) {
    STYLE style;
    style.Read("* { N: 0 }\n#main { N: 1 }\n.a { N: 2 }\n.b.a { N: 3 }\nBUTTON { N: 4 }\n.c { N: 5 }\nTEXT { N: 6 }\n"
               ".a, .b { N: 7 }\nBUTTON.a { N: 8 }");
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* bare = nodes.Append();
    PARSE_NODE* button = nodes.Append();
    button->tag = Atom("BUTTON");
    button->name = Atom("main");
    ATTRIBUTE_CELL* classes = ParseNode_AddCell(*button, Atom("CLASS"));
    const int32_t set[] = {int32_t(Atom("a")), int32_t(Atom("b"))};
    // Two classes go in as an int array of atom ids, while WinningCells stores its single class as
    // a plain atom; the index takes both forms as the node's classes.
    classes->value.SetIntArray(set, set + 2);
    CSS_STYLE_RESULT result;
    // A node without tag, name or class is reached by the universal rule alone.
    EXPECT_EQ(style.index.CollectMatchingRules(nodes[0], result), 1);
    EXPECT_EQ(Numbers(result), "0");
    EXPECT_EQ(result.node, &nodes[0]);
    (void)bare;
    // Ascending keys: the rule number plus the specificity. The rule
    // ".a, .b" is reached through both classes and collected once (its two
    // selectors have one key).
    EXPECT_EQ(style.index.CollectMatchingRules(nodes[1], result), 7);
    // By the weights the selector tests expect, a tag adds 0x2000, a class 0x40000 and an id
    // 0x800000. So BUTTON (4) follows * (0); .a (2) and .a, .b (7) tie at 0x40000 and fall back on
    // rule order; then come BUTTON.a at 0x42000, .b.a at 0x80000 and #main. The single 0 shows
    // that the second collection replaced the first one in result.
    EXPECT_EQ(Numbers(result), "0 4 2 7 8 3 1");
}

TEST(CssRuleIndex, WinningCells) {
    STYLE style;
    style.Read("N { A: 1; B: 1; C: 1 !important; E: 1 }\n.k { A: 2; E: 2 !important }");
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* node = nodes.Append();
    node->tag = Atom("N");
    ParseNode_AddCell(*node, Atom("CLASS"))->value.SetAtom(Atom("k"));
    ParseNode_AddCell(*node, Atom("B"))->value.SetInt(9);
    ParseNode_AddCell(*node, Atom("C"))->value.SetInt(9);
    ParseNode_AddCell(*node, Atom("E"))->value.SetInt(9);
    CSS_STYLE_RESULT result;
    ASSERT_EQ(style.index.CollectMatchingRules(nodes[0], result), 2);
    EXPECT_TRUE(result.hasImportant);
    struct CASE {
        const char* property;
        int32_t value;
    };
    const CASE cases[] = {
        {"A", 2},   // the higher key wins among ordinary values
        {"B", 9},   // the node beats an ordinary declaration
        {"C", 1},   // an important declaration beats the node
        {"E", 2},   // the higher important one wins
        {"Z", -1},
    };
    for (const CASE& c : cases) EXPECT_EQ(IntOf(AttributeChain_FindLast(result, Atom(c.property))), c.value) << c.property;

    std::string order;
    AttributeChain_WalkForward(result, [&](const ATTRIBUTE_CELL& cell) {
        order += GetGlobalAtomTable()->GetName(cell.atom);
        order += std::to_string(cell.value.AsInt());
    });
    // The walk goes from lowest to highest priority: ordinary cells by ascending key (A1 B1 E1,
    // then A2), the node's own cells as they were added, and the important cells last. CLASS
    // prints 0 because it holds an atom, not an int. The last mention of each name is what
    // FindLast returned above: A2, B9, C1, E2.
    EXPECT_EQ(order, "A1B1E1A2CLASS0B9C9E9C1E2");
}

TEST(CssRuleIndex, LevelOneImportantBeatsLevelTwo) {
    STYLE style;
    // The sheet with the higher origin is read first, so the order of the entries cannot come from
    // the reading order: the 0x10000000 rule still has to land at index 0 and the other at 1.
    style.Read("N { W: 2 !important; H: 2 }", 0x20000000);
    style.Read("N { W: 1 !important; H: 1 }\nN.x { Q: 1 }", 0x10000000);
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* node = nodes.Append();
    node->tag = Atom("N");
    CSS_STYLE_RESULT result;
    // N.x shares the tag but the node has no class, hence 2 and not 3.
    ASSERT_EQ(style.index.CollectMatchingRules(nodes[0], result), 2);
    EXPECT_EQ(result.level1Start, 0);
    EXPECT_EQ(result.level2Start, 1);
    // For important declarations the levels are reversed, so W comes from the 0x10000000 sheet,
    // while the ordinary H follows the higher key and comes from the 0x20000000 sheet.
    EXPECT_EQ(IntOf(AttributeChain_FindLast(result, Atom("W"))), 1);
    EXPECT_EQ(IntOf(AttributeChain_FindLast(result, Atom("H"))), 2);
}

TEST(CssRuleIndex, StateMarksAndEvaluationBits) {
    STYLE style;
    style.Read("N:active { W: 1 }\nN:focus { W: 2 }\nN { W: 3 }");
    CSS_RULE& active = style.groups[0].GetRule(0);
    CSS_RULE& focus = style.groups[0].GetRule(1);
    struct STEP {
        uint16_t changed;
        uint16_t activeBits;
        uint16_t focusBits;
    };
    // Each step starts from the bits the step before left, so the order of the rows matters. Mask
    // 1 switches :active on (3) and mask 3 switches it back (1); 4 and 12 do the same for :focus,
    // while 16 touches neither rule. The last row shows that a rule at 1 can go to 3 again.
    const STEP steps[] = {{1, 3, 2}, {3, 1, 2}, {4, 1, 3}, {12, 1, 1}, {16, 1, 1}, {1, 3, 1}};
    for (const STEP& step : steps) {
        CssMarkStateRules(style.index, step.changed);
        EXPECT_EQ(active.EvaluationBits(), step.activeBits) << step.changed;
        EXPECT_EQ(focus.EvaluationBits(), step.focusBits) << step.changed;
    }
    // Rules with bits 1 are left out in state mode, bits 0 always.
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* node = nodes.Append();
    node->tag = Atom("N");
    node->state = CSS_STATE_ACTIVE | CSS_STATE_FOCUS;
    CSS_STYLE_RESULT result;
    // The comma operator finishes the collection before Numbers reads result. At this point
    // :active has bits 3, :focus 1 and the plain rule 2, so state mode drops only :focus (W 2).
    // :active and :focus weigh the same, so rule order puts 1 before 2.
    EXPECT_EQ(Numbers((style.index.CollectMatchingRules(nodes[0], result), result)), "3 1 2");
    result.stateMode = true;
    EXPECT_EQ(Numbers((style.index.CollectMatchingRules(nodes[0], result), result)), "3 1");
    style.groups[0].GetRule(2).SetEvaluationBits(0);
    result.stateMode = false;
    EXPECT_EQ(Numbers((style.index.CollectMatchingRules(nodes[0], result), result)), "1 2");

    // A reset turns bits 3 into 0 and the others into 1, in nested groups
    // too, once per dirty group.
    style.groups[0].GetRule(1).SetEvaluationBits(2);
    // The bits go in as 3, 2 and 0 and come out as 0, 1 and 1.
    CssResetEvaluation(style.groups[0]);
    EXPECT_EQ(active.EvaluationBits(), 0);
    EXPECT_EQ(focus.EvaluationBits(), 1);
    EXPECT_EQ(style.groups[0].GetRule(2).EvaluationBits(), 1);
    active.SetEvaluationBits(2);
    // The first reset left the group clean and SetEvaluationBits does not make it dirty again, so
    // this second call leaves the 2 alone.
    CssResetEvaluation(style.groups[0]);
    EXPECT_EQ(active.EvaluationBits(), 2);
}

TEST(CssRuleIndex, ResetReachesNestedGroups) {
    STYLE style;
    style.Read("@media (1) { N { W: 1 } }");
    ASSERT_EQ(style.groups[0].GetChildCount(), 1);
    CSS_RULE& nested = style.groups[0].GetChild(0).GetRule(0);
    nested.SetEvaluationBits(3);
    // Marked clean to show that the outer group's flag does not stop the walk down: the child is
    // still reset and its 3 becomes 0.
    style.groups[0].SetDirty(false);
    CssResetEvaluation(style.groups[0]);
    EXPECT_EQ(nested.EvaluationBits(), 0);
    ASSERT_EQ(style.groups[0].GetMarkers().size(), 1u);
    EXPECT_EQ(style.groups[0].GetMarkers()[0].kind, CSS_CELL_MARKER::NESTED_GROUP);
}

TEST(CssRuleIndex, NoteChangedValue) {
    struct CASE {
        const char* name;
        void (*stored)(VARIANT&);
        void (*fresh)(VARIANT&);
        bool changed;
        uint8_t styleFlags;
    };
    const CASE cases[] = {
        {"model path", [](VARIANT& v) { v.SetString("a.b", VT_MODEL_PATH); },
         [](VARIANT& v) { v.SetString("a.c", VT_MODEL_PATH); }, true, 0x30},
        {"model pointer", [](VARIANT& v) { v.SetInt(1); }, [](VARIANT& v) { v.SetPointer(nullptr); }, true, 0x30},
        {"other kind", [](VARIANT& v) { v.SetInt(1); }, [](VARIANT& v) { v.SetString("1"); }, true, 0x10},
        {"other int", [](VARIANT& v) { v.SetInt(1); }, [](VARIANT& v) { v.SetInt(2); }, true, 0x10},
        {"equal int", [](VARIANT& v) { v.SetInt(1); }, [](VARIANT& v) { v.SetInt(1); }, false, 0},
        {"equal text", [](VARIANT& v) { v.SetString("x"); }, [](VARIANT& v) { v.SetString("x"); }, false, 0},
    };
    for (const CASE& c : cases) {
        ATTRIBUTE_CELL stored{VARIANT(), 1};
        c.stored(stored.value);
        VARIANT fresh;
        c.fresh(fresh);
        VARIANT_ARRAY changed;
        // A difference in type alone is a change: int 1 against the text "1" is noted. On a change
        // the value leaves fresh, which is nil afterwards.
        EXPECT_EQ(CssNoteChangedValue(fresh, stored, changed), c.changed) << c.name;
        ASSERT_EQ(changed.GetCount(), c.changed ? 1 : 0) << c.name;
        if (c.changed) {
            // The mask keeps the upper four bits of the low flag byte: 0x30 for a fresh model path
            // or pointer, 0x10 for the other changed values.
            EXPECT_EQ(changed[0].GetFlags() & 0xF0, c.styleFlags) << c.name;
            EXPECT_EQ(fresh.GetType(), VT_NIL) << c.name;
        } else {
            EXPECT_NE(fresh.GetType(), VT_NIL) << c.name;
            // Nothing took the value over, so it still belongs to the test, which has to clear it.
            fresh.Clear();
        }
        stored.value.Clear();
    }
}

}  // namespace
}  // namespace css_rule_index_test

namespace css_rule_index_purge_test {
namespace {

// After a restyle the rules switched back (evaluation bits 1) leave the
// index and a rule switched on (3) stays as an ordinary one (2).
TEST(CssRuleIndexPurge, RemovesExactlyTheRulesWithoutEvaluationBitsAndKeepsTheOrder) {
    struct CASE {
        const char* name;
        bool clearMark;
        const char* bitsBefore;   // one digit per rule
        const char* kept;         // the N values left, in order
        const char* bitsAfter;
    } cases[] = {
        {"cleared marks", true, "01232", "2 3 4", "00222"},
        {"marks kept", false, "01232", "1 2 3 4", "01232"},
    };
    for (const CASE& c : cases) {
        // STYLE, Atom and Numbers sit in the unnamed namespace inside css_rule_index_test, so they
        // can be named here only because both tests share one translation unit.
        css_rule_index_test::STYLE style;
        style.Read("A { N: 0 }\nA { N: 1 }\nA { N: 2 }\nA { N: 3 }\nA { N: 4 }");
        CSS_RULE_GROUP& group = style.groups[0];
        for (int32_t i = 0; i < group.GetRuleCount(); ++i) {
            group.GetRule(i).SetEvaluationBits(uint16_t(c.bitsBefore[i] - '0'));
        }
        // With marks cleared, 01232 loses its rules at 0 and 1, and the 3 becomes 2. With marks
        // kept only the rule at 0 goes and the bits stay as they were.
        style.index.Purge(c.clearMark);
        std::string bits;
        for (int32_t i = 0; i < group.GetRuleCount(); ++i) bits += char('0' + group.GetRule(i).EvaluationBits());
        EXPECT_EQ(bits, c.bitsAfter) << c.name;
        // Every rule collectable again: the index holds only what the purge kept.
        for (int32_t i = 0; i < group.GetRuleCount(); ++i) group.GetRule(i).SetEvaluationBits(2);
        PARSE_NODE_ARRAY nodes;
        PARSE_NODE* node = nodes.Append();
        node->tag = css_rule_index_test::Atom("A");
        CSS_STYLE_RESULT result;
        style.index.CollectMatchingRules(*node, result);
        EXPECT_EQ(css_rule_index_test::Numbers(result), c.kept) << c.name;
    }
}

}  // namespace
}  // namespace css_rule_index_purge_test
