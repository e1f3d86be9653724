/*
 * Checks how media values and style parameters are made visible to expressions. A CSS_MEDIA_SCOPE
 * puts a frame in place for as long as it lives, and conditions evaluated meanwhile find names
 * such as MODE through it. CSS_PARAM_OBJECT offers the collected parameters as an object with a
 * Param member, whose own members are the parameter names.
 */
#include "ui/description/styles/css_media_scope.h"
#include "ui/description/styles/css_reader.h"

#include "basic/atom_table.h"
#include "basic/variant_list.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace css_media_scope_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// Reads the style text and collects its params blocks.
void ReadParams(const std::string& text, CSS_RULE_GROUP& group, VARIANT_MAP& params) {
    UI_PARSER parser(nullptr);
    parser.UseText(text.data(), int32_t(text.size()));
    // Numbering starts from zero on each call, since the tests here look only at parameters and
    // not at sort keys.
    uint32_t ruleNumber = 0;
    CSS_READER(parser, 0, ruleNumber).ReadRules(group, CSS_READER::STYLE_SHEET);
    CssCollectParams(group, params);
}

TEST(CssMediaScope, ConditionsSeeTheMediaValues) {
    CSS_RULE_GROUP group;
    const std::string text = "@media (0 == MODE) { A { W: 1 } }\n@media (MODE + width == 101) { B { W: 1 } }";
    UI_PARSER parser(nullptr);
    parser.UseText(text.data(), int32_t(text.size()));
    uint32_t ruleNumber = 0;
    CSS_READER(parser, 0, ruleNumber).ReadRules(group, CSS_READER::STYLE_SHEET);
    ASSERT_EQ(group.GetChildCount(), 2);

    VARIANT_MAP media;
    VARIANT value;
    // Both evaluation stacks of each case use this one namespace, so it is released only after the
    // last of them is gone.
    KVUI_NAMESPACE* space = new KVUI_NAMESPACE(nullptr);
    struct CASE {
        int32_t mode;
        bool first;
        bool second;
    };
    // Mode 0 satisfies the first condition, while 0 + 100 is not 101. Mode 1 fails the first, and
    // 1 + 100 satisfies the second.
    const CASE cases[] = {{0, true, false}, {1, false, true}};
    for (const CASE& c : cases) {
        value.SetInt(c.mode);
        media.Set(Atom("MODE"), value);
        value.SetInt(100);
        media.Set(Atom("width"), value);
        const int32_t framesBefore = SCOPE_FRAME::GetFrameCount();
        {
            // The inner block ends the scope before the frame count is checked again. The stacks
            // are not given the media map themselves; the values reach them through this frame.
            CSS_MEDIA_SCOPE scope(media);
            EXPECT_EQ(SCOPE_FRAME::GetFrameCount(), framesBefore + 1);
            EVALUATION_STACK first(nullptr, space);
            EXPECT_EQ(EvaluateExpressionAsBool(group.GetChild(0).GetCondition().GetList(), first), c.first) << c.mode;
            EVALUATION_STACK second(nullptr, space);
            EXPECT_EQ(EvaluateExpressionAsBool(group.GetChild(1).GetCondition().GetList(), second), c.second) << c.mode;
        }
        EXPECT_EQ(SCOPE_FRAME::GetFrameCount(), framesBefore);
    }
    VARIANT out;
    // The extra name is known to the scope although the map lacks it, and its value is nil. A name
    // found in neither place, such as height, is reported as missing, which is a different answer
    // from nil.
    CSS_MEDIA_SCOPE scope(media, Atom("extra"));
    EXPECT_TRUE(scope.GetValue(Atom("extra"), out));
    EXPECT_EQ(out.GetType(), VT_NIL);
    EXPECT_FALSE(scope.GetValue(Atom("height"), out));
    media.Clear();
    space->Release();
}

TEST(CssMediaScope, ParamObject) {
    struct CASE {
        const char* text;
        int32_t length;
        const char* name;    // a member asked for
        bool answered;
        int32_t value;
    };
    // A parameter inside a conditional block is not collected, so the second text counts x and Big
    // but not y. A later block replaces an equal name, leaving one entry with the value 4. Names
    // are case-sensitive: X does not find x.
    const CASE cases[] = {
        {"@params { }", 0, "x", false, 0},
        {"@params { x: 1; Big: 2 }\n@media (1) { @params { y: 3 } }", 2, "Big", true, 2},
        {"@params { x: 1 }\n@params { x: 4 }", 1, "x", true, 4},
        {"@params { x: 1 }", 1, "X", false, 0},
    };
    for (const CASE& c : cases) {
        CSS_RULE_GROUP group;
        VARIANT_MAP params;
        ReadParams(c.text, group, params);
        CSS_PARAM_OBJECT* css = new CSS_PARAM_OBJECT(params);
        EXPECT_STREQ(css->GetName(), "CSS");
        VARIANT param;
        ASSERT_TRUE(css->GetProperty(Atom("Param"), param)) << c.text;
        ASSERT_EQ(param.GetType(), VT_OBJECT);
        DYNAMIC_OBJECT* inner = param.GetObject();
        VARIANT out;
        ASSERT_TRUE(inner->GetProperty(Atom("__len"), out)) << c.text;
        EXPECT_EQ(out.GetInt(), c.length) << c.text;
        EXPECT_EQ(inner->GetProperty(Atom(c.name), out), c.answered) << c.text;
        // The capability has to agree with the lookup: an unknown name offers none at all.
        EXPECT_EQ(inner->QueryCapability(Atom(c.name)), c.answered ? DYNAMIC_OBJECT::CAN_READ : 0u) << c.text;
        if (c.answered) {
            EXPECT_EQ(out.AsInt(), c.value) << c.text;
        }
        EXPECT_FALSE(css->GetProperty(Atom("Other"), out));
        // The variants let go of what they hold first, then the object is released, and only then
        // is the map it was built over emptied.
        out.Clear();
        param.Clear();
        css->Release();
        params.Clear();
    }
}

}  // namespace
}  // namespace css_media_scope_test
