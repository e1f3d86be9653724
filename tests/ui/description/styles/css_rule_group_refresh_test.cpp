/*
 * Checks what a refresh does to rules that have already been read. Refresh goes through a group's
 * cells in order, gives variables their values, fills in the resolved style cells beside the
 * originals, and files the rules in the index the first time. SHEET does this without a facade,
 * over a variable map that the test controls. The last test takes the full path, where a facade
 * builds its media values from a GUI and a model, and Reapply brings conditions and parameters up
 * to date.
 */
#include "ui/description/styles/css_facade.h"
#include "ui/description/styles/css_reader.h"
#include "ui/description/styles/css_rule_group.h"
#include "ui/description/styles/css_rule_index.h"

#include "basic/atom_table.h"
#include "basic/variant_list.h"
#include "basic/variant_map.h"
#include "databind/value_models.h"
#include "tests/kvcore/gui_double_base.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace css_rule_group_refresh_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// A sheet read on its own, refreshed over a variable map of the test's.
struct SHEET {
    CSS_RULE_GROUP group;
    CSS_RULE_INDEX index;
    VARIANT_MAP variables;
    uint32_t ruleNumber = 0;

    // Only reads the text. Nothing is resolved or indexed until the test calls Refresh.
    explicit SHEET(const std::string& text) {
        UI_PARSER parser(nullptr);
        parser.UseText(text.data(), int32_t(text.size()));
        CSS_READER reader(parser, 0x20000000, ruleNumber);
        reader.ReadRules(group, CSS_READER::STYLE_SHEET);
    }
    void Refresh() {
        // There is no facade in this context, just the index to file rules in and the variable
        // map. The map lives in the sheet, so values put there stay from one refresh to the next.
        CSS_CONTEXT context{nullptr, &index, nullptr, nullptr, false, &variables, nullptr};
        group.Refresh(context);
    }
    // The resolved value of the rule's first ordinary declaration.
    const VARIANT& Value(int32_t rule) const {
        CSS_RULE_GROUP& g = const_cast<CSS_RULE_GROUP&>(group);
        // The same index serves both views of a cell: GetCell gives the declaration as read and
        // GetStyleCell the value after a refresh. The cast is needed only because the accessors
        // used here are not const.
        return g.GetStyleCell(int32_t(g.GetRule(rule).declarations)).value;
    }
};

// An expression's value, evaluated without a namespace.
int32_t Evaluate(const VARIANT& code) {
    VARIANT result;
    // Nothing is passed that could look up a name, so a correct result shows that the variable's
    // value was already put into the expression.
    EvaluateExpression(result, code.GetList(), nullptr, nullptr);
    const int32_t value = result.AsInt();
    result.Clear();
    return value;
}

TEST(CssRuleGroupRefresh, AVariableIsSeenOnlyByTheDeclarationsAfterIt) {
    // Cells are resolved in text order. A is handled before the parameter exists and keeps the
    // atom gap; B becomes 7, and C becomes an expression that gives 8. In D the name other is
    // unknown.
    SHEET sheet("A { V: gap }\n@params { gap: 7 }\nB { V: gap }\nC { V: (gap + 1) }\nD { V: (gap + other) }");
    sheet.Refresh();
    ASSERT_EQ(sheet.group.GetRuleCount(), 4);

    EXPECT_EQ(sheet.Value(0).GetType(), VT_ATOM) << "the variable is not known yet";
    EXPECT_EQ(sheet.Value(0).GetAtom(), Atom("gap"));
    EXPECT_EQ(sheet.Value(1).GetType(), VT_INT) << "an atom naming a variable takes its value";
    EXPECT_EQ(sheet.Value(1).GetInt(), 7);
    ASSERT_EQ(sheet.Value(2).GetType(), VT_CODE);
    EXPECT_EQ(Evaluate(sheet.Value(2)), 8);
    ASSERT_NE(sheet.variables.GetValue(Atom("gap")), nullptr);
    EXPECT_EQ(sheet.variables.GetValue(Atom("gap"))->GetInt(), 7);

    // The declarations as read are untouched.
    const CSS_RULE& b = sheet.group.GetRule(1);
    // The original still holds the atom. A later refresh starts from it again and can put in a
    // different value.
    EXPECT_EQ(sheet.group.GetCell(int32_t(b.declarations)).value.GetType(), VT_ATOM);
}

TEST(CssRuleGroupRefresh, UnchangedVariablesKeepTheResolvedExpressions) {
    // One expression uses a variable and the other does not, so both ways of keeping an expression
    // are covered.
    SHEET sheet("A { V: (base * 2) }\nB { V: (3 * 2) }");
    VARIANT base;
    base.SetInt(5);
    sheet.variables.Set(Atom("base"), base);
    sheet.Refresh();
    ASSERT_EQ(sheet.Value(0).GetType(), VT_CODE);
    // The pointers are kept to compare identity later, since an equal but newly built expression
    // would not show that work was saved.
    const VARIANT_LIST* substituted = sheet.Value(0).GetList();
    const VARIANT_LIST* plain = sheet.Value(1).GetList();
    const CSS_RULE& a = sheet.group.GetRule(0);
    // The value goes into an expression of its own, so the one that was read keeps its variable
    // name.
    EXPECT_NE(substituted, sheet.group.GetCell(int32_t(a.declarations)).value.GetList());
    EXPECT_EQ(Evaluate(sheet.Value(0)), 10);

    sheet.Refresh();
    EXPECT_EQ(sheet.Value(0).GetList(), substituted) << "the very same expression object";
    EXPECT_EQ(sheet.Value(1).GetList(), plain);
    EXPECT_EQ(sheet.Value(0).GetFlags() & VARIANT::STYLE_VALUE, 0) << "nothing to apply again";

    VARIANT changed;
    changed.SetInt(6);
    sheet.variables.Set(Atom("base"), changed);
    // With base at 6 the expression is built again and gives 12, and the flag marks the value as
    // one to apply.
    sheet.Refresh();
    EXPECT_NE(sheet.Value(0).GetList(), substituted);
    EXPECT_EQ(Evaluate(sheet.Value(0)), 12);
    EXPECT_NE(sheet.Value(0).GetFlags() & VARIANT::STYLE_VALUE, 0) << "the next restyle applies it again";
}

TEST(CssRuleGroupRefresh, TheFirstRefreshFilesTheRules) {
    SHEET sheet("N { V: 1 }\n.c { V: 2 }");
    for (int32_t i = 0; i < sheet.group.GetRuleCount(); ++i) {
        // No facade evaluates these rules here, so the test sets their bits by hand before asking
        // the index for matches.
        sheet.group.GetRule(i).SetEvaluationBits(CSS_RULE::ORDINARY);
    }
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* node = nodes.Append();
    node->tag = Atom("N");
    CSS_STYLE_RESULT result;
    EXPECT_FALSE(sheet.group.IsIndexed());
    // Reading alone puts nothing in the index, so N is not found yet.
    EXPECT_EQ(sheet.index.CollectMatchingRules(*node, result), 0);

    sheet.Refresh();
    EXPECT_TRUE(sheet.group.IsIndexed());
    // Both rules are filed, but the node has no class, so only the tag rule matches.
    EXPECT_EQ(sheet.index.CollectMatchingRules(*node, result), 1);
    // The index is emptied behind the group's back. The group still counts itself as indexed and
    // does not file its rules again, so clearing an index without also renewing the groups leaves
    // it empty.
    sheet.index.Clear();
    sheet.Refresh();
    EXPECT_EQ(sheet.index.CollectMatchingRules(*node, result), 0) << "only the first refresh files them";
}

TEST(CssRuleGroupRefresh, ABlockWhoseConditionFailsIsDeactivatedAndNotResolved) {
    SHEET sheet("@media (1 == 0) { N { V: x } }\n@media (1 == 1) { M { V: x } }");
    VARIANT x;
    x.SetInt(5);
    sheet.variables.Set(Atom("x"), x);
    ASSERT_EQ(sheet.group.GetChildCount(), 2);
    CSS_RULE_GROUP& off = sheet.group.GetChild(0);
    CSS_RULE_GROUP& on = sheet.group.GetChild(1);
    // The rule is marked as applying beforehand, so the refresh has something to switch off. A
    // rule in that state gets SWITCHED_OFF, which tells the next restyle to undo its values.
    off.GetRule(0).SetEvaluationBits(CSS_RULE::ORDINARY);
    sheet.Refresh();
    EXPECT_FALSE(off.IsActive());
    // The failing block is never resolved, so its style cells must not be read. The active block
    // has its x replaced by 5.
    EXPECT_FALSE(off.IsPrepared());
    EXPECT_EQ(off.GetRule(0).EvaluationBits(), CSS_RULE::SWITCHED_OFF) << "reset by the next restyle";
    EXPECT_TRUE(on.IsActive());
    EXPECT_EQ(on.GetStyleCell(0).value.GetInt(), 5);

    sheet.Refresh();
    EXPECT_FALSE(off.IsPrepared()) << "an inactive block stays as it is";
}

// A GUI whose width the test changes, the mode read from a model.
class SIZED_GUI final : public GUI_DOUBLE_BASE {
public:
    // A turning screen makes the facade follow the mode model, so the conditions can change while
    // the GUI's own mode stays 0.
    bool CanRotateDynamically() override { return true; }
    int32_t GetCurrentOrientationMode() override { return 0; }
    int32_t GetGuiWidth() override { return width; }
    int32_t GetGuiHeight() override { return 272; }
    int32_t width = 480;
};

bool Read(CSSFACADE& facade, const std::string& text) {
    return facade.ReadStyleText(text.data(), int32_t(text.size()), ICSSPARSER::DESCRIPTION_ORIGIN, false);
}

// A params value is evaluated at every refresh, over the media values of
// then.
TEST(CssRuleGroupRefresh, ANestedBlockFollowsItsConditionAcrossRefreshes) {
    SIZED_GUI gui;
    INT_VALUE_MODEL mode;
    mode.Set(0);
    CSSFACADE facade(CSS_MEDIA_SOURCES{nullptr, &mode, &gui});
    // Reading through the facade also refreshes, so the values are ready without a Reapply. The
    // parameter comes first in the text because both later uses depend on it: 480 / 2 gives 240.
    ASSERT_TRUE(Read(facade, "@params { half: (width / 2) }\n@media (0 == MODE) { N { V: half } }\nM { V: half }"));
    CSS_RULE_GROUP& sheet = facade.GetRootGroup().GetChild(0);
    ASSERT_EQ(sheet.GetChildCount(), 1);
    CSS_RULE_GROUP& block = sheet.GetChild(0);
    auto value = [](CSS_RULE_GROUP& group) {
        return group.GetStyleCell(int32_t(group.GetRule(0).declarations)).value.AsInt();
    };
    EXPECT_TRUE(block.IsActive());
    EXPECT_EQ(value(block), 240);
    EXPECT_EQ(value(sheet), 240);

    mode.Set(1);
    gui.width = 600;
    // The width is no model, yet the sheet's value becomes 600 / 2, so Reapply asks the GUI again.
    // The block is off and keeps its old 240.
    facade.Reapply();
    facade.EndRestyle();
    EXPECT_FALSE(block.IsActive());
    EXPECT_EQ(block.GetRule(0).EvaluationBits(), 0) << "its rule no longer applies";
    EXPECT_EQ(value(sheet), 300);
    EXPECT_EQ(value(block), 240) << "an inactive block is not refreshed";

    mode.Set(0);
    // The width has not changed since the last step, but the block missed that refresh. Being
    // switched on has to bring its 240 up to 300.
    facade.Reapply();
    facade.EndRestyle();
    EXPECT_TRUE(block.IsActive());
    EXPECT_EQ(value(block), 300) << "switched on again, the block is refreshed";
}

}  // namespace
}  // namespace css_rule_group_refresh_test
