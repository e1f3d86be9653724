#include "ui/css/style_runs.h"

#include "basic/atom_table.h"
#include "ui/description/markup/attribute_applier.h"
#include "ui/description/styles/css_reader.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace style_runs_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// Records the values set, property by property, in order.
class SETTING_APPLIER : public ATTRIBUTE_APPLIER {
public:
    explicit SETTING_APPLIER(DYNAMIC_OBJECT* target) : ATTRIBUTE_APPLIER(nullptr, target) {}
    bool Apply(const ATTRIBUTE_CELL& cell) override {
        log += std::string(GetGlobalAtomTable()->GetName(cell.atom)) + "=" + std::to_string(cell.value.AsInt()) + ";";
        return true;
    }
    std::string log;
};

// An element being built takes the class rules' values under its own
// attributes, the later rule over the earlier, and the important ones over
// everything.
TEST(StyleRuns, RulesComeBeforeOwnAttributesAndImportantOnesAfter) {
    const std::string text =
        ".c { X: 1; Y: 1; Z: 1; I: 1 !important }\n.c { X: 2 }\nB { Y: 5 }";
    CSS_RULE_GROUP group;
    CSS_RULE_INDEX index;
    uint32_t ruleNumber = 0;
    UI_PARSER parser(nullptr);
    parser.UseText(text.data(), int32_t(text.size()));
    CSS_READER(parser, 0, ruleNumber).ReadRules(group, CSS_READER::STYLE_SHEET);
    for (int32_t i = 0; i < group.GetRuleCount(); ++i) group.GetRule(i).SetEvaluationBits(2);
    index.AddGroup(group);

    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* node = nodes.Append();
    node->tag = Atom("A");
    ParseNode_AddCell(*node, Atom("CLASS"))->value.SetAtom(Atom("c"));
    ParseNode_AddCell(*node, Atom("Z"))->value.SetInt(7);
    ParseNode_AddCell(*node, Atom("I"))->value.SetInt(7);
    CSS_STYLE_RESULT result;
    ASSERT_EQ(index.CollectMatchingRules(*node, result), 2) << "the tag rule matches B only";

    DEFINITION_CHAIN chain;
    chain.SetOwn(node->cells, node->cellCount);
    CssAddStyleRuns(chain, result);
    ASSERT_EQ(chain.GetInherited().size(), 2u);
    EXPECT_EQ(chain.GetInherited()[0].kind, 2u) << "the rule's evaluation bits";

    DYNAMIC_OBJECT target(0);
    SETTING_APPLIER applier(&target);
    ATTRIBUTE_APPLY_SCRATCH scratch;
    applier.ApplyAttributeSet(chain, scratch);
    CssApplyImportant(applier, result);
    // Each property once from the chain, at its last occurrence: Y from the
    // first rule, X from the second, Z and I own; then the important I.
    EXPECT_EQ(applier.log, "Y=1;X=2;Z=7;I=7;I=1;");
}

}  // namespace
}  // namespace style_runs_test
