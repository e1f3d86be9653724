// The screen's "Settings" and "SysConfig" nodes.
#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "config/autoconfig_store.h"
#include "config/sysconfig.h"
#include "ui/elements/property_table.h"
#include "ui/screen/settings_node.h"
#include "ui/screen/sysconfig_node.h"

#include <gtest/gtest.h>

#include <string>

namespace screen_nodes_test {
namespace {

// The node stores whole milliseconds or whatever unit the number has as a plain integer: whichever
// type a caller passes to SetProperty, GetAnimTime answers an int.
TEST(SettingsNodeTest, AnimTimeReadsAndStoresIntegers) {
    SETTINGS_NODE settings;
    EXPECT_STREQ(settings.GetName(), "Settings");
    EXPECT_EQ(settings.QueryCapability(ATOM_UI_ANIM_TIME), DYNAMIC_OBJECT::CAN_READ | DYNAMIC_OBJECT::CAN_WRITE);
    VARIANT value;
    ASSERT_TRUE(settings.GetProperty(ATOM_UI_ANIM_TIME, value));
    EXPECT_EQ(value.GetType(), VT_INT);
    // 400 is what a new node reports, read before the first store below changes it.
    EXPECT_EQ(value.GetInt(), 400);

    // A numeric text is parsed on the way in, so "250" is stored as the integer 250.
    value.SetString("250");
    EXPECT_TRUE(settings.SetProperty(ATOM_UI_ANIM_TIME, value));
    EXPECT_EQ(settings.GetAnimTime(), 250);
    // A double loses its fraction and isn't rounded: 99.9 becomes 99, not 100.
    value.SetDouble(99.9);
    EXPECT_TRUE(settings.SetProperty(ATOM_UI_ANIM_TIME, value));
    EXPECT_EQ(settings.GetAnimTime(), 99);
    // The id after the only known one is outside the property table, so both directions answer
    // false.
    EXPECT_FALSE(settings.SetProperty(ATOM_UI_ANIM_TIME + 1, value));
    EXPECT_FALSE(settings.GetProperty(ATOM_UI_ANIM_TIME + 1, value));
    value.Clear();
    EXPECT_TRUE(settings.AreEffectsEnabled());
    // The table holds that one name, with its fixed id.
    ASSERT_EQ(SETTINGS_NODE::Properties().GetCount(), 1u);
    EXPECT_EQ(SETTINGS_NODE::Properties().AtomNamed("anim_time"), ATOM_UI_ANIM_TIME);
}

// Calls "get" with the arguments and describes the one result.
std::string Get(SYSCONFIG_NODE& node, const VARIANT* args, int32_t count) {
    VARIANT_ARRAY stack;
    // Only the first count entries are pushed, so a row with two arguments ignores the filler in
    // its third place.
    for (int32_t i = 0; i < count; ++i) stack.AddCopy(args[i]);
    CALL_ARGS frame{&stack, 0, count, -1};
    const int32_t answer = node.CallMethod(GetGlobalAtomTable()->Intern("get", false), frame);
    // The answer is passed on so that the arguments go and the results stay; the next check relies
    // on a single result being left at index 0.
    VARIANT_ARRAY::PopCallArgs(frame, answer);
    // Another answer code, or a wrong number of results, turns into a text that no row expects, so
    // the failure message shows the code.
    if (answer != 1 || stack.GetCount() != 1) return "answer " + std::to_string(answer);
    const VARIANT& result = stack[0];
    switch (result.GetType()) {
    case VT_NIL: return "nil";
    case VT_INT: return "int " + std::to_string(result.GetInt());
    case VT_TEXT: return std::string("text ") + result.GetText();
    case VT_WTEXT: {
        // The wide text is narrowed only to fit the std::string; the "wtext" prefix keeps the two
        // text types apart.
        CSTRING narrow;
        result.ToString(narrow);
        return std::string("wtext ") + narrow.GetText();
    }
    default: return "type " + std::to_string(result.GetType());
    }
}

TEST(SysConfigNodeTest, GetAnswersInTheDefaultsType) {
    SYSCONFIG config;
    {
        // The guard ends with this block, before the node is built and asked for values.
        AUTOCONFIG_GUARD guard = config.LockAutoConfig();
        const WSTRING section = WSTRING::ConstructCopy(u"ui");
        // All three values are stored as wide text, so a type seen in an answer comes from the
        // default passed to "get", not from the store.
        guard.GetStore()->SetValue(section, WSTRING::ConstructCopy(u"level"), WSTRING::ConstructCopy(u"7"));
        guard.GetStore()->SetValue(section, WSTRING::ConstructCopy(u"name"), WSTRING::ConstructCopy(u"kestrel"));
        guard.GetStore()->SetValue(section, WSTRING::ConstructCopy(u"scale"), WSTRING::ConstructCopy(u"-3.75"));
    }
    SYSCONFIG_NODE node;
    EXPECT_STREQ(node.GetName(), "SysConfig");

    VARIANT section, level, name, scale, missing;
    section.SetString("ui");
    level.SetString("level");
    name.SetString("name");
    scale.SetString("scale");
    missing.SetString("missing");
    VARIANT intDefault, doubleDefault, textDefault, wideDefault;
    intDefault.SetInt(1);
    doubleDefault.SetDouble(2.5);
    textDefault.SetString("fallback");
    wideDefault.SetWString(u"wide");

    // The third argument chooses the type of the answer. A double default still gives an int, cut
    // toward zero: "-3.75" becomes -3 and a missing key with 2.5 gives 2. Without a default a
    // found value is wide text and a missing one nil, as is a call with the section alone.
    const struct {
        const char* label;
        VARIANT args[3];
        int32_t count;
        const char* expected;
    } cases[] = {
        {"int", {section, level, intDefault}, 3, "int 7"},
        {"int missing", {section, missing, intDefault}, 3, "int 1"},
        {"double truncated", {section, scale, doubleDefault}, 3, "int -3"},
        {"double default truncated", {section, missing, doubleDefault}, 3, "int 2"},
        {"narrow text", {section, name, textDefault}, 3, "text kestrel"},
        {"narrow text missing", {section, missing, textDefault}, 3, "text fallback"},
        {"wide text", {section, name, wideDefault}, 3, "wtext kestrel"},
        {"no default", {section, name, VARIANT()}, 2, "wtext kestrel"},
        {"no default, missing", {section, missing, VARIANT()}, 2, "nil"},
        {"one argument", {section, VARIANT(), VARIANT()}, 1, "nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Get(node, c.args, c.count), c.expected);
    }
    VARIANT_ARRAY stack;
    CALL_ARGS frame{&stack, 0, 0, -1};
    // A name other than the node's own methods is reported by its own code, which a caller can
    // tell from a count of results.
    EXPECT_EQ(node.CallMethod(GetGlobalAtomTable()->Intern("other", false), frame), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    // The rows were built from these variants, so they are cleared only after the loop has used
    // them.
    for (VARIANT* v : {&section, &level, &name, &scale, &missing, &textDefault, &wideDefault, &doubleDefault}) v->Clear();
}

}  // namespace
}  // namespace screen_nodes_test
