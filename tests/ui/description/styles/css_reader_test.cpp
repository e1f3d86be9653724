/*
 * Checks how style text turns into the cells, rules, markers and child groups of a CSS_RULE_GROUP.
 * SHEET runs a CSS_READER over a text and keeps the group, the running rule number and whatever
 * text was left unread. The first tests look at declarations: their order, counts, value types and
 * parameter markers. The later ones look at whole statements: which rules land in the outer group,
 * which go to a conditional child, and what is dropped when a selector or block cannot be used.
 */
#include "ui/description/styles/css_reader.h"
#include "ui/description/styles/css_rule_group.h"
#include "ui/description/styles/css_selector.h"

#include "basic/atom_table.h"
#include "tests/support/log_capture.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace css_reader_test {
namespace {


// Reads a whole style text into the group; the rest is what the reader
// left unread.
struct SHEET {
    CSS_RULE_GROUP group;
    // The reader counts up through a reference to this field, so a test can see how many numbers
    // were used.
    uint32_t ruleNumber = 0;
    std::string rest;

    void Read(const std::string& text, CSS_READER::KIND kind = CSS_READER::STYLE_SHEET) {
        UI_PARSER parser(nullptr);
        parser.UseText(text.data(), int32_t(text.size()));
        CSS_READER reader(parser, 0x20000000, ruleNumber);
        reader.ReadRules(group, kind);
        // The remainder is copied because the parser and the text it points into do not outlive
        // the call.
        rest.assign(parser.GetCurrent(), parser.GetEnd());
        // Parts of the syntax, such as parameter blocks, are read with different case handling.
        // Whatever the reader switched has to be back in place when it returns, also after dropped
        // statements.
        EXPECT_EQ(parser.GetFlags(), UI_PARSER::INITIAL_FLAGS) << text;
    }
    // The names of the group's cells in order, upper-case atoms' names.
    std::string CellNames() const {
        // The order is the one in which the group stores the cells, not the order in the text.
        // Important declarations come first within a rule.
        std::string names;
        for (int32_t i = 0; i < group.GetCellCount(); ++i) {
            if (!names.empty()) names += " ";
            names += GetGlobalAtomTable()->GetName(group.GetCell(i).atom);
        }
        return names;
    }
};

TEST(CssDeclarations, CellsCountsAndFlags) {
    struct CASE {
        const char* text;
        const char* cells;       // cell names in the group's order
        int32_t ordinary;
        int32_t important;
        uint16_t flags;          // the extra field's bits below 8
        uint32_t declarations;   // first ordinary cell
    };
    // A newline ends a declaration as a semicolon does, and "=" works like ":". In the third text
    // W moves to the front, so the ordinary cells H and X start at index 1. A comma list is one
    // cell, and a name without a value still gets one.
    const CASE cases[] = {
        {"A { W: 1\n H: 2 }", "W H", 2, 0, 0, 0},
        {"A { W: 1; H = 2; }", "W H", 2, 0, 0, 0},
        {"A { H: 2; W: 5 !important; X: 3 }", "W H X", 2, 1, 0, 1},
        {"A { H: 2; W: 5 ! IMPORTANT }", "W H", 1, 1, 0, 1},
        {"A { BINDING: 1 }", "BINDING", 1, 0, CSS_RULE::BINDS_MODELS, 0},
        {"A { h: 1, 2, 3; w: }", "H W", 2, 0, 0, 0},
    };
    for (const CASE& c : cases) {
        SHEET sheet;
        sheet.Read(c.text);
        ASSERT_EQ(sheet.group.GetRuleCount(), 1) << c.text;
        const CSS_RULE& rule = sheet.group.GetRule(0);
        EXPECT_EQ(sheet.CellNames(), c.cells) << c.text;
        EXPECT_EQ(rule.OrdinaryCells(), c.ordinary) << c.text;
        EXPECT_EQ(rule.ImportantCells(), c.important) << c.text;
        // Only the low three bits are compared, because the same field also carries other
        // information.
        EXPECT_EQ(rule.extra & 7, c.flags) << c.text;
        EXPECT_EQ(rule.declarations, c.declarations) << c.text;
        EXPECT_EQ(sheet.rest, "") << c.text;
    }
}

TEST(CssDeclarations, CountsNeverWrapTheirSixteenBits) {
    // 9000 declarations, every tenth important: the rule keeps what its
    // counts can hold and the cells it names are its own.
    std::string text = "A {";
    // The 9000 declarations are more than the 0x1FFF, or 8191, that a rule keeps in total, with
    // both kinds mixed so that neither count alone reaches the limit.
    for (int32_t i = 0; i < 9000; ++i) text += " W" + std::to_string(i) + ": 1" + (i % 10 == 0 ? " !important;" : ";");
    text += " }\nB { H: 2 }";
    SHEET sheet;
    sheet.Read(text);
    ASSERT_GE(sheet.group.GetRuleCount(), 1);
    const CSS_RULE& rule = sheet.group.GetRule(0);
    EXPECT_EQ(rule.OrdinaryCells() + rule.ImportantCells(), 0x1FFF);
    // This is the first rule, so its cells start at 0 and its ordinary ones begin right after the
    // important ones. The ordinary range then has to end at exactly 8191.
    EXPECT_EQ(int32_t(rule.declarations), rule.ImportantCells());
    EXPECT_EQ(rule.OrdinaryCells() + int32_t(rule.declarations), 0x1FFF);
}

TEST(CssDeclarations, ValuesKeepTheirKind) {
    SHEET sheet;
    // One declaration for each kind of value. Both bracketed forms are kept as code, but only
    // const(...) carries the constant mark. An empty value is stored as nil and not left out.
    sheet.Read("A { W: const(a + 1); H: (a + 1); L: 1, 2; T: \"x\"; N: }");
    ASSERT_EQ(sheet.group.GetCellCount(), 5);
    const VARIANT& constant = sheet.group.GetCell(0).value;
    EXPECT_EQ(constant.GetType(), VT_CODE);
    EXPECT_TRUE(constant.IsConstant());
    EXPECT_EQ(constant.GetFlags() & 0xE0, 0);
    EXPECT_EQ(sheet.group.GetCell(1).value.GetType(), VT_CODE);
    EXPECT_FALSE(sheet.group.GetCell(1).value.IsConstant());
    EXPECT_EQ(sheet.group.GetCell(2).value.GetType(), VT_LIST);
    EXPECT_EQ(sheet.group.GetCell(3).value.GetType(), VT_TEXT);
    EXPECT_EQ(sheet.group.GetCell(4).value.GetType(), VT_NIL);
}

TEST(CssDeclarations, ImportantWithAnotherWordEndsTheBlockAtTheBang) {
    UI_PARSER parser(nullptr);
    parser.SetFlags(0);
    // CssReadDeclarations is called directly here, with the position already inside the block, so
    // the text has no opening brace.
    const std::string text = "W: 5 !foo; H: 1 }";
    parser.UseText(text.data(), int32_t(text.size()));
    CSS_RULE_GROUP group;
    CSS_RULE& rule = group.AddRule();
    CssReadDeclarations(parser, group, &rule);
    // The bang alone makes the declaration important. The position stays on it because the word
    // after it is unknown, and H is never read.
    EXPECT_EQ(rule.ImportantCells(), 1);
    EXPECT_EQ(rule.OrdinaryCells(), 0);
    EXPECT_EQ(std::string(parser.GetCurrent(), parser.GetEnd()), "!foo; H: 1 }");
}

TEST(CssDeclarations, ParamsBlockKeepsCaseMarksConstantsAndBrackets) {
    SHEET sheet;
    sheet.Read("A { X: 1 }\n@params { myWidth: 1; Other: (2) }\nB { Y: 2 }");
    // Names inside the parameter block keep their case. Both values there are marked constant,
    // even the one written without const.
    EXPECT_EQ(sheet.CellNames(), "X myWidth Other Y");
    EXPECT_TRUE(sheet.group.GetCell(1).value.IsConstant());
    EXPECT_TRUE(sheet.group.GetCell(2).value.IsConstant());
    EXPECT_FALSE(sheet.group.GetCell(0).value.IsConstant());
    ASSERT_EQ(sheet.group.GetMarkers().size(), 2u);
    // Marker positions are cell indexes. The block starts before cell 1, myWidth, and ends before
    // cell 3, Y, so the cells between them are the parameters. They belong to no rule, and the
    // rule count stays at 2.
    EXPECT_EQ(sheet.group.GetMarkers()[0].position, 1u);
    EXPECT_EQ(sheet.group.GetMarkers()[0].kind, CSS_CELL_MARKER::BLOCK_START);
    EXPECT_EQ(sheet.group.GetMarkers()[1].position, 3u);
    EXPECT_EQ(sheet.group.GetMarkers()[1].kind, CSS_CELL_MARKER::BLOCK_END);
    EXPECT_EQ(sheet.group.GetRuleCount(), 2);

    SHEET empty;
    empty.Read("@params { }");
    EXPECT_EQ(empty.group.GetCellCount(), 0);
    // Even an empty block leaves its pair of markers, though no cell lies between them.
    EXPECT_EQ(empty.group.GetMarkers().size(), 2u);
}

TEST(CssStatements, RulesAndGroups) {
    struct CASE {
        const char* text;
        const char* outerTags;   // tags of the outer group's rules
        int32_t children;
        const char* childTags;   // tags of the first child's rules
    };
    // "all" puts its rules straight into the outer group, while a bracketed condition makes a
    // child even when it is a plain 1. Unknown media words and at-rules are skipped together with
    // their block, and D after them is still read. A rule with no declarations leaves nothing
    // behind, and a selector that cannot be read takes its own block with it but not the next
    // rule.
    const CASE cases[] = {
        {"A { W: 1 }\n@media (0 == MODE) { B { W: 2 } C { W: 3 } }\nD { W: 4 }", "A D", 1, "B C"},
        {"@media all { B { W: 2 } }\nD { W: 4 }", "B D", 0, ""},
        {"@if (1) { B { W: 2 } }", "", 1, "B"},
        {"@media if (1) { B { W: 2 } }", "", 1, "B"},
        {"@media nonsense { B { W: 2 } }\nD { W: 4 }", "D", 0, ""},
        {"@media (1) ;\nD { W: 4 }", "D", 0, ""},
        {"@font-face { B { W: 2 } }\nD { W: 4 }", "D", 0, ""},
        {"@charset \"x\";\nD { W: 4 }", "D", 0, ""},
        {"@media all { @params { a: 1 } B { W: 2 } }\nD { W: 4 }", "B D", 0, ""},
        {"A { }\nB {W:1}", "B", 0, ""},
        {"A; B { W: 1 }", "B", 0, ""},
        {"P:hover { W: 1 }\nQ { H: 2 }", "Q", 0, ""},
        {"A, B { W: 1 }", "A B", 0, ""},
        {"A ) B { W: 1 }\nQ { H: 2 }", "Q", 0, ""},
    };
    for (const CASE& c : cases) {
        SHEET sheet;
        sheet.Read(c.text);
        std::string outer;
        for (int32_t i = 0; i < sheet.group.GetRuleCount(); ++i) {
            if (!outer.empty()) outer += " ";
            outer += GetGlobalAtomTable()->GetName(sheet.group.GetRule(i).selector.tag);
        }
        EXPECT_EQ(outer, c.outerTags) << c.text;
        ASSERT_EQ(sheet.group.GetChildCount(), c.children) << c.text;
        // Without children there is no first child to look at.
        if (c.children == 0) continue;
        CSS_RULE_GROUP& child = sheet.group.GetChild(0);
        EXPECT_EQ(child.GetCondition().GetType(), VT_CODE) << c.text;
        std::string inner;
        for (int32_t i = 0; i < child.GetRuleCount(); ++i) {
            if (!inner.empty()) inner += " ";
            inner += GetGlobalAtomTable()->GetName(child.GetRule(i).selector.tag);
        }
        EXPECT_EQ(inner, c.childTags) << c.text;
    }
}

TEST(CssStatements, SelectorsOfOneRuleShareItsDeclarationsAndNumber) {
    SHEET sheet;
    sheet.Read("X { W: 1 }\nA.b, #c { W: 2 !important; H: 3 }\nY { W: 4 }");
    ASSERT_EQ(sheet.group.GetRuleCount(), 4);
    // A.b and #c come from one statement, so they are neighbours in the group and point at the
    // same cells. Their extra fields differ only in the bit saying that another selector follows.
    const CSS_RULE& a = sheet.group.GetRule(1);
    const CSS_RULE& c = sheet.group.GetRule(2);
    EXPECT_EQ(a.declarations, c.declarations);
    EXPECT_EQ(a.ordinaryCount, c.ordinaryCount);
    EXPECT_EQ(a.extra, c.extra | CSS_RULE::ANOTHER_SELECTOR_FOLLOWS);
    EXPECT_EQ(c.extra & CSS_RULE::ANOTHER_SELECTOR_FOLLOWS, 0);
    // Both selectors have number 1 and differ only in weight: 0x2000 for the tag plus 0x40000 for
    // the class, against 0x800000 for the id.
    EXPECT_EQ(a.sortKey, 0x20000000u + 1 + 0x42000);
    EXPECT_EQ(c.sortKey, 0x20000000u + 1 + 0x800000);
    EXPECT_EQ(sheet.group.GetRule(0).sortKey, 0x20000000u + 0 + 0x2000);
    EXPECT_EQ(sheet.group.GetRule(3).sortKey, 0x20000000u + 2 + 0x2000);
    // Numbers are given per statement, not per selector: four rules, but three numbers.
    EXPECT_EQ(sheet.ruleNumber, 3u);
}

// A selector of 100,000 compounds would be matched, and freed, as deep as
// it goes.
TEST(CssStatements, ASelectorOfTooManyCompoundsIsDropped) {
    // Starts with one compound and adds one per turn, so it has exactly MAX_SELECTOR_COMPOUNDS and
    // must still be accepted. Both kinds of combinator are used.
    std::string longest = "A";
    for (int32_t i = 1; i < MAX_SELECTOR_COMPOUNDS; ++i) longest += i % 2 == 0 ? " A" : " > A";
    std::string tooLong;
    for (int i = 0; i < 100000; ++i) tooLong += "A ";
    test_support::LOG_CAPTURE log("main");
    SHEET sheet;
    // Z is harmless on its own but shares its list with the overlong selector, so the whole
    // statement goes. X, the longest allowed selector and Y remain.
    sheet.Read("X { W: 1 }\n" + longest + " { W: 2 }\nZ, A A " + tooLong + "{ W: 3 }\nY { W: 4 }");
    ASSERT_EQ(sheet.group.GetRuleCount(), 3);
    // Y has number 2, directly after the longest selector's 1, so the dropped statement used up no
    // number.
    EXPECT_EQ(sheet.group.GetRule(2).sortKey & 0xFFF, 2u);
    EXPECT_EQ(log.Count("main", 2, "Parser error '8' reading 'Selector of more than 64 compounds'"), 1) << log.Dump();
}

TEST(CssStatements, StopsWhereItsKindEnds) {
    struct CASE {
        const char* text;
        CSS_READER::KIND kind;
        const char* rest;
        int32_t rules;
    };
    // The closing text is left for the caller: the style block stops in front of its end tag, and
    // the nested one in front of the brace that closes it. The brace pair of the inner @media is
    // consumed on the way, and its rule B is not added, so only A counts.
    const CASE cases[] = {
        {"A { W: 1 }\n</STYLE> B {W:1}", CSS_READER::STYLE_BLOCK, "</STYLE> B {W:1}", 1},
        {"A { W: 1 } @media all { B { W: 2 } } } C {W:1}", CSS_READER::NESTED_BLOCK, "} C {W:1}", 1},
        {"A { W: 1 }", CSS_READER::STYLE_SHEET, "", 1},
    };
    for (const CASE& c : cases) {
        SHEET sheet;
        sheet.Read(c.text, c.kind);
        EXPECT_EQ(sheet.rest, c.rest) << c.text;
        EXPECT_EQ(sheet.group.GetRuleCount(), c.rules) << c.text;
    }
}

}  // namespace
}  // namespace css_reader_test
