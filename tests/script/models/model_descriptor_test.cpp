// Descriptors of script models: the global constructors and what they
// accept, CALL parameter declarations, the classification of script
// values and the strict conversions to each value kind, and the lifetimes
// of descriptors and the handles inside them.
#include "kvcore/interface/ilua.h"
#include "script/models/lua_model_types.h"
#include "script/models/model_descriptor.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace model_descriptor_test {

// Evaluates constructor expressions in script and inspects the resulting descriptors from C++.
// Make stores the value in the script global d and returns a handle to it, and DescriptorOf asks
// the host's type table for the descriptor behind that value, or null if there is none. Each call
// replaces d, so a test that needs several values at once keeps their handles. The host has to run
// first, because it supplies both the constructors and the type table.
class Descriptors : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        StartHost();
        types_ = host_->GetModelTypes();
        ASSERT_NE(types_, nullptr);
    }
    // The global after running "d = <expression>".
    LuaObject Make(const std::string& expression) {
        EXPECT_EQ(Run("d = " + expression), "");
        // The raw read takes the field as stored, without running metamethods of the globals
        // table.
        return LuaObject::Globals(L).RawGetField("d");
    }
    // The pointer is borrowed from the script value in d. Use it before the next Make, because the
    // descriptor can be collected once nothing refers to it.
    MODEL_DESCRIPTOR* DescriptorOf(const std::string& expression) { return types_->DescriptorOf(Make(expression)); }

    // Belongs to the host and is null until SetUp has started it.
    LUA_MODEL_TYPES* types_ = nullptr;
};

// Wrong arguments yield nil and no script error, since Make expects the chunk to run cleanly. The
// plain constructors are stricter than the saved ones: CSTRING_MODEL(5) is refused, while
// SAVED_CSTRING_MODEL(5) is accepted. Both list constructors report the type text LIST_MODEL().
TEST_F(Descriptors, ConstructorsAcceptTheirArgumentsOnly) {
    const struct {
        const char* expression;
        const char* typeText;  // null: no descriptor
        bool saved;
    } cases[] = {
        {"BOOL_MODEL(0)", "BOOL_MODEL()", false},
        {"BOOL_MODEL('x')", nullptr, false},
        {"BOOL_MODEL()", nullptr, false},
        {"BOOL_MODEL(1, 2)", nullptr, false},
        {"INT_MODEL(true)", "INT_MODEL()", false},
        {"SAVED_INT_MODEL(1)", "SAVED_INT_MODEL()", true},
        {"QWORD_MODEL('42')", "QWORD_MODEL()", false},
        {"CSTRING_MODEL(5)", nullptr, false},
        {"SAVED_CSTRING_MODEL(5)", "SAVED_CSTRING_MODEL()", true},
        {"WSTRING_MODEL('x')", nullptr, false},
        {"SAVED_WSTRING_MODEL(5)", "SAVED_WSTRING_MODEL()", true},
        {"MULTI_MODEL({})", "MULTI_MODEL()", false},
        {"MODELLIST_MODEL({})", "LIST_MODEL()", false},
        {"MODELLIST_MODEL('s')", nullptr, false},
        {"FILTEREDMODELLIST_MODEL({})", "LIST_MODEL()", false},
        {"CALL_MODEL(function() end)", "CALL_MODEL()", false},
        {"TIME_MODEL(1000)", "TIME_MODEL()", false},
        {"GCOOR_MODEL(GCOOR({lon = 1, lat = 2}))", "GCOOR_MODEL()", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const MODEL_DESCRIPTOR* d = DescriptorOf(c.expression);
        if (c.typeText == nullptr) {
            EXPECT_EQ(d, nullptr);
            EXPECT_TRUE(LuaObject::Globals(L).RawGetField("d").IsNil());
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->GetTypeText().GetText(), c.typeText);
        EXPECT_EQ(d->IsSaved(), c.saved);
        EXPECT_FALSE(d->IsProxy());
    }
}

// Arguments are converted when the descriptor is made. The number 0 becomes false, although Lua
// itself treats 0 as true, true becomes 1 for an INT_MODEL, the text '42' becomes the number 42,
// and the saved string kinds turn 5 into text.
TEST_F(Descriptors, ValuesTheyHold) {
    EXPECT_FALSE(static_cast<BOOL_DESCRIPTOR*>(DescriptorOf("BOOL_MODEL(0)"))->GetValue());
    EXPECT_TRUE(static_cast<BOOL_DESCRIPTOR*>(DescriptorOf("BOOL_MODEL(7)"))->GetValue());
    EXPECT_EQ(static_cast<INT_DESCRIPTOR*>(DescriptorOf("INT_MODEL(true)"))->GetValue(), 1);
    EXPECT_EQ(static_cast<QWORD_DESCRIPTOR*>(DescriptorOf("QWORD_MODEL('42')"))->GetValue(), 42u);
    EXPECT_STREQ(static_cast<CSTRING_DESCRIPTOR*>(DescriptorOf("SAVED_CSTRING_MODEL(5)"))->GetValue().GetText(), "5");
    EXPECT_EQ(static_cast<WSTRING_DESCRIPTOR*>(DescriptorOf("SAVED_WSTRING_MODEL(5)"))->GetValue().Compare(u"5"), 0);
    EXPECT_STREQ(static_cast<CSTRING_DESCRIPTOR*>(DescriptorOf("CSTRING_MODEL('abc')"))->GetValue().GetText(), "abc");
}

// Kind and type text are the same for both lists, so code that must tell them apart has to ask
// IsFiltered, which takes the script value as its argument. The handle plain stays usable after
// the second Make has overwritten d.
TEST_F(Descriptors, FilteredListIsToldOnlyByIsFiltered) {
    const LuaObject plain = Make("MODELLIST_MODEL({})");
    const LuaObject filtered = Make("FILTEREDMODELLIST_MODEL({})");
    const MODEL_DESCRIPTOR* p = types_->DescriptorOf(plain);
    const MODEL_DESCRIPTOR* f = types_->DescriptorOf(filtered);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(p->GetKind(), f->GetKind());
    EXPECT_STREQ(p->GetTypeText().GetText(), f->GetTypeText().GetText());
    EXPECT_FALSE(p->IsFiltered(plain));
    EXPECT_TRUE(f->IsFiltered(filtered));
}

// A code is a direction plus a type: 0x100 for in, 0x200 for out, 0x300 for inout, with the type
// in the low byte. So 'timespan OUT' is 0x200 + 8 = 0x208, and 'wstr' without a direction counts
// as in, 0x100 + 3 = 0x103. Case and surrounding blanks don't matter and words after the direction
// are ignored, but an unknown type or direction refuses the whole descriptor.
TEST_F(Descriptors, CallParameterDeclarations) {
    const struct {
        const char* arguments;
        std::vector<int32_t> codes;
        bool made;
    } cases[] = {
        {"f, 'int', 'str out', 'bool inout'", {0x101, 0x202, 0x300}, true},
        {"f, ' INT\\tIn '", {0x101}, true},
        {"f, 'int in extra'", {0x101}, true},
        {"f, 'Qword', 'timespan OUT', 'wstr'", {0x105, 0x208, 0x103}, true},
        {"f", {}, true},
        {"f, 'datetime'", {}, false},
        {"f, ''", {}, false},
        {"f, 'int sideways'", {}, false},
        {"f, L'int'", {}, false},
        {"f, 5", {}, false},
        {"", {}, false},
        {"5", {}, false},
    };
    // The function lives in a global because every expression below runs as a chunk of its own and
    // would not see a local.
    Run("f = function() end");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const MODEL_DESCRIPTOR* d = DescriptorOf(std::string("CALL_MODEL(") + c.arguments + ")");
        if (!c.made) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        // The kind is asserted before the cast below, which does no check of its own.
        ASSERT_EQ(d->GetKind(), MODEL_KIND_CALL);
        EXPECT_EQ(static_cast<const CALL_DESCRIPTOR*>(d)->GetCodes(), c.codes);
    }
    // Passing a call descriptor to CALL_MODEL returns that same object and does not wrap it again,
    // while a descriptor of another kind gives nil.
    EXPECT_EQ(Run("local c = CALL_MODEL(f); return rawequal(CALL_MODEL(c), c), CALL_MODEL(INT_MODEL(1)) == nil"),
              "true,true");
    EXPECT_TRUE(types_->CallDescriptorFunction(Make("CALL_MODEL(f)")).IsFunction());
}

// The flag acceptPlain decides whether ordinary script values count: 5 has kind 3 with it and -1
// without it. Descriptors are recognised either way. Nil gives kind 0 and not -1, so "no value"
// stays distinct from "unusable value", and a bare function is -1 even when plain values are
// accepted.
TEST_F(Descriptors, ClassifiesScriptValues) {
    const struct {
        const char* expression;
        bool acceptPlain;
        int32_t kind;
        int saved;
        int filtered;
    } cases[] = {
        {"5", true, 3, 0, 0},
        {"5", false, -1, 0, 0},
        {"'s'", true, 6, 0, 0},
        {"L's'", true, 7, 0, 0},
        {"{}", true, 14, 0, 0},
        {"true", true, 2, 0, 0},
        {"DOUBLE(1)", true, 5, 0, 0},
        {"QWORD(1)", true, 4, 0, 0},
        {"GCOOR({lon = 1, lat = 2})", true, 12, 0, 0},
        {"function() end", true, -1, 0, 0},
        {"nil", false, 0, 0, 0},
        {"SAVED_INT_MODEL(1)", false, 3, 1, 0},
        {"FILTEREDMODELLIST_MODEL({})", false, 13, 0, 1},
        {"MULTI_MODEL({})", false, 14, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const MODEL_TYPE_INFO info = types_->ClassifyScriptValue(Make(c.expression), c.acceptPlain);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.proxy, 0);
        EXPECT_EQ(info.saved, c.saved);
        EXPECT_EQ(info.filtered, c.filtered);
    }
}

// Only the matching kind converts; anything else gives the default of the target. So the number 1
// is false as a bool, a plain 3 is 0.0 as a double while DOUBLE(3) is 3.0, and BOOL_MODEL(true) is
// 0 as an int. A descriptor of the right kind, saved or not, gives the value it holds.
TEST_F(Descriptors, ConvertsStrictlyToEachKind) {
    EXPECT_FALSE(types_->ScriptValueToBool(Make("1")));
    EXPECT_TRUE(types_->ScriptValueToBool(Make("true")));
    EXPECT_EQ(types_->ScriptValueToDouble(Make("3")), 0.0);
    EXPECT_EQ(types_->ScriptValueToDouble(Make("DOUBLE(3)")), 3.0);
    EXPECT_EQ(types_->ScriptValueToWString(Make("'x'")).GetLength(), 0);
    EXPECT_EQ(types_->ScriptValueToWString(Make("L'xy'")).Compare(u"xy"), 0);
    EXPECT_STREQ(types_->ScriptValueToCString(Make("'x'")).GetText(), "x");
    EXPECT_EQ(types_->ScriptValueToInt(Make("BOOL_MODEL(true)")), 0);
    EXPECT_EQ(types_->ScriptValueToInt(Make("INT_MODEL(7)")), 7);
    EXPECT_EQ(types_->ScriptValueToInt(Make("SAVED_INT_MODEL(7)")), 7);
    EXPECT_TRUE(types_->ScriptValueToBool(Make("BOOL_MODEL(true)")));
    EXPECT_EQ(types_->ScriptValueToQword(Make("QWORD_MODEL(9)")), 9u);
    EXPECT_STREQ(types_->ScriptValueToCString(Make("SAVED_CSTRING_MODEL(12)")).GetText(), "12");

    // The defaults are not zero for every kind: both coordinate parts become 0x7D000000, which a
    // coordinate model treats as invalid, and a time becomes -1, while dates and time spans become
    // 0.
    const LuaObject nil = Make("nil");
    const GCOOR c = types_->ScriptValueToGcoor(nil);
    EXPECT_EQ(c.longitude, 0x7D000000);
    EXPECT_EQ(c.latitude, 0x7D000000);
    EXPECT_EQ(types_->ScriptValueToTime(nil).value, -1);
    const DATETIMETYPE at = types_->ScriptValueToDateTime(nil);
    EXPECT_EQ(at.date.GetPacked(), 0u);
    EXPECT_EQ(at.time.value, -1);
    EXPECT_EQ(types_->ScriptValueToTimeSpan(nil).value, 0);
    EXPECT_EQ(types_->ScriptValueToDate(Make("5")).GetPacked(), 0u);

    // HandleToBool uses up the handle it is given, so truth is nil afterwards; a caller that still
    // needs the value must keep another handle.
    LuaObject truth = Make("true");
    EXPECT_TRUE(LUA_MODEL_TYPES::HandleToBool(truth));
    EXPECT_TRUE(truth.IsNil());
    // The strict rule holds here too: a number is no bool, so 1 gives false.
    LuaObject one = Make("1");
    EXPECT_FALSE(LUA_MODEL_TYPES::HandleToBool(one));
}

TEST_F(Descriptors, DescriptorOfOtherValuesIsNull) {
    for (const char* expression : {"MODEL.a", "{}", "5", "MODEL.lua.SET"}) {
        SCOPED_TRACE(expression);
        EXPECT_EQ(DescriptorOf(expression), nullptr);
    }
}

// The second Make still reads the table from d while building the list and then overwrites d with
// the descriptor. The handle taken first keeps the table at hand for the comparison.
TEST_F(Descriptors, ListDescriptorRefersToTheCallersTable) {
    const LuaObject table = Make("{}");
    const LuaObject list = Make("MODELLIST_MODEL(d)");
    const MODEL_DESCRIPTOR* d = types_->DescriptorOf(list);
    ASSERT_NE(d, nullptr);
    const LuaValue a = static_cast<const TABLE_DESCRIPTOR*>(d)->GetTable().GetValue();
    const LuaValue b = table.GetValue();
    // Comparing the object pointers shows that it is the very same table and no copy, so later
    // changes by the caller remain visible through the descriptor.
    EXPECT_EQ(a.value.object, b.value.object);
}

TEST_F(Descriptors, CollectedDescriptorReleasesItsTable) {
    // The table stays while the descriptor lives, and leaves the weak
    // table once the descriptor is collected.
    EXPECT_EQ(Run("w = setmetatable({}, {__mode = 'v'}); local t = {}; w[1] = t; keep = MODELLIST_MODEL(t); "
                  "t = nil; collectgarbage(); collectgarbage(); return w[1] ~= nil"),
              "true");
    // The globals w and keep carry over from the previous Run. Two collections are run because a
    // table held by the descriptor may become free only after the first one has finalized that
    // descriptor.
    EXPECT_EQ(Run("keep = nil; collectgarbage(); collectgarbage(); return w[1] == nil"), "true");
}

}  // namespace model_descriptor_test
