// Models as script values: calling an access object gives a copy of the
// model's value (tables for nodes), getDescriptor a descriptor that makes
// an equal model, and an access object offers only the members its
// model's kind has.
#include "basic/date_time.h"
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/isysmodel.h"
#include "script/bindings/lua_value_types.h"
#include "script/models/lua_model_types.h"
#include "script/models/model_descriptor.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lua_model_values_test {

class ModelValues : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        // Without this check a failed base SetUp would go on into StartHost().
        ASSERT_FALSE(HasFatalFailure());
        StartHost();
        // The host owns the model types; the fixture borrows them.
        types_ = host_->GetModelTypes();
        ASSERT_NE(types_, nullptr);
    }

    LUA_MODEL_TYPES* types_ = nullptr;
};

TEST_F(ModelValues, CallingAnAccessObjectGivesACopyOfTheValue) {
    LUA_VALUE_TYPES* values = host_->GetValueTypes();
    // Each row names a descriptor, the Lua type its value must have and up to two further checks.
    // A null entry skips the check.
    const struct {
        const char* descriptor;
        int32_t tag;
        // A plain function pointer, so the lambdas cannot capture anything and receive the value
        // types as a parameter.
        bool (*fits)(LUA_VALUE_TYPES*, const LuaObject&);
        const char* shown;  // tostring of the value, null: not compared
    } cases[] = {
        {"BOOL_MODEL(true)", LUA_TAG_BOOLEAN, nullptr, "true"},
        {"INT_MODEL(5)", LUA_TAG_NUMBER, nullptr, "5"},
        {"QWORD_MODEL('42')", LUA_TAG_USERDATA,
         [](LUA_VALUE_TYPES* t, const LuaObject& v) { return t->AsQword(v) != nullptr && *t->AsQword(v) == 42u; },
         nullptr},
        {"CSTRING_MODEL('s')", LUA_TAG_STRING, nullptr, "s"},
        {"CSTRING_MODEL('')", LUA_TAG_STRING, nullptr, ""},
        {"WSTRING_MODEL(L'w')", LUA_TAG_WSTRING, nullptr, nullptr},
        {"DATE_MODEL{year = 2024, month = 3, day = 5}", LUA_TAG_USERDATA,
         [](LUA_VALUE_TYPES* t, const LuaObject& v) {
             DATETYPE expected;
             expected.Set(2024, 3, 5);
             // The packed forms are compared, so year, month and day are checked in one step.
             return t->AsDate(v) != nullptr && t->AsDate(v)->GetPacked() == expected.GetPacked();
         },
         nullptr},
        {"TIME_MODEL(1000)", LUA_TAG_USERDATA,
         [](LUA_VALUE_TYPES* t, const LuaObject& v) { return t->AsTime(v) != nullptr && t->AsTime(v)->value == 1000; },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.descriptor);
        // Registered, read and stored in the global v by one script; the checks then look at v
        // from both sides.
        ASSERT_EQ(Run(std::string("MODEL.SET.lua.x = ") + c.descriptor + " v = MODEL.lua.x.GET()"), "");
        const LuaObject v = Global("v");
        EXPECT_EQ(v.GetType(), c.tag);
        if (c.fits != nullptr) {
            EXPECT_TRUE(c.fits(values, v));
        }
        if (c.shown != nullptr) {
            EXPECT_EQ(Run("return v"), c.shown);
        }
        // The path is freed, so the next kind starts with a new model and not with a replacement.
        ASSERT_EQ(Run("MODEL.SET.lua.x = nil"), "");
    }
    // The wide string has no compared text in the table above, so its content is compared inside
    // the script.
    EXPECT_EQ(Run("MODEL.SET.lua.w = WSTRING_MODEL(L'wide') return MODEL.lua.w.GET() == L'wide'"), "true");

    // Nodes give tables of their members, recursively; all are copies.
    ASSERT_EQ(Run("MODEL.SET.lua.n.a = INT_MODEL(1) MODEL.SET.lua.n.b = MULTI_MODEL{c = 'x'} "
                  "v = MODEL.lua.n.GET() g = MODEL.lua.n.a.GET i = g()"),
              "");
    EXPECT_EQ(Run("return type(v), v.a, v.b.c, i"), "table,1,x,1");
    // After the node's members change, v and i still hold the old 1, "x" and 1, while g() reads
    // the model again and gives 9. The access object is live; what it returned is not.
    EXPECT_EQ(Run("MODEL.lua.n.a.INT(9) MODEL.SET.lua.n.b = MULTI_MODEL{c = 'y'} return v.a, v.b.c, i, g()"),
              "1,x,1,9");
    // Counts every key of the table: "a" and "b" and nothing the conversion added.
    EXPECT_EQ(Run("local n = 0 for _ in pairs(v) do n = n + 1 end return n"), "2");
}

TEST_F(ModelValues, DescriptorsMakeEqualModels) {
    // Value models: plain or saved, holding the value.
    const struct {
        // The same value is registered once as persistent and once as plain; the type text of its
        // descriptor has to tell the two apart.
        const char* registration;
        const char* typeText;
    } cases[] = {
        {"MODEL.SETPERSISTENT.lua.s.x = INT_MODEL(4)", "SAVED_INT_MODEL()"},
        {"MODEL.SET.lua.s.x = INT_MODEL(4)", "INT_MODEL()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registration);
        ASSERT_EQ(Run(std::string(c.registration) + " d = MODEL.lua.s.x.GET:getDescriptor()"), "");
        const MODEL_DESCRIPTOR* d = types_->DescriptorOf(Global("d"));
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->GetTypeText().GetText(), c.typeText);
        // The cast relies on both registrations being INT models.
        EXPECT_EQ(static_cast<const INT_DESCRIPTOR*>(d)->GetValue(), 4);
        ASSERT_EQ(Run("MODEL.SET.lua.copy = d"), "");
        // The copy is registered through plain SET in both cases, so a difference between saved
        // and plain has to travel in the descriptor and not in the keyword.
        EXPECT_EQ(types_->ClassifyModel(Find("lua.copy")), types_->ClassifyModel(Find("lua.s.x")));
        EXPECT_EQ(Run("return MODEL.lua.copy.INT()"), "4");
        // Clears source and copy, so the second registration does not meet a model left by the
        // first.
        ASSERT_EQ(Run("MODEL.SET.lua = nil"), "");
    }

    // A node (its access object has no getDescriptor): a MULTI descriptor
    // of its members' descriptors.
    ASSERT_EQ(Run("MODEL.SET.lua.m = MULTI_MODEL{a = 1, b = {c = 'x'}}"), "");
    // Asked natively, since a script cannot get it from the node's access object.
    const LuaObject multi = types_->GetDescriptor(Find("lua.m"));
    ASSERT_NE(types_->DescriptorOf(multi), nullptr);
    EXPECT_STREQ(types_->DescriptorOf(multi)->GetTypeText().GetText(), "MULTI_MODEL()");
    LuaObject::Globals(L).SetField("d", multi);
    ASSERT_EQ(Run("MODEL.SET.lua.copy = d"), "");
    // The nested node comes through as well: b.c is rebuilt from the descriptor inside the
    // descriptor.
    EXPECT_EQ(Run("return MODEL.lua.copy.a.INT(), MODEL.lua.copy.b.c.STR()"), "1,x");

    // A script command: its function and parameter codes, as its descriptor
    // and as its value.
    ASSERT_EQ(Run("f = function(a, b) return a - b end "
                  "MODEL.SET.lua.cmd = CALL_MODEL(f, 'int', 'int', 'int out') d = MODEL.lua.cmd.GET()"),
              "");
    // For a command the value given by GET() is a descriptor too, so both ways are put through the
    // same checks.
    const LuaObject descriptors[] = {types_->GetDescriptor(Find("lua.cmd")), Global("d")};
    for (const LuaObject& handle : descriptors) {
        const MODEL_DESCRIPTOR* d = types_->DescriptorOf(handle);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->GetKind(), MODEL_KIND_CALL);
        // One code for each parameter in the order given: 'int' gives 0x101 and 'int out' gives
        // 0x201.
        EXPECT_EQ(static_cast<const CALL_DESCRIPTOR*>(d)->GetCodes(), (std::vector<int32_t>{0x101, 0x101, 0x201}));
        // Compared by identity: the descriptor holds the script's own function f, not a copy of
        // it.
        EXPECT_EQ(static_cast<const CALL_DESCRIPTOR*>(d)->GetFunction().GetPointer(), Global("f").GetPointer());
    }
    LuaObject::Globals(L).SetField("d", descriptors[0]);
    ASSERT_EQ(Run("MODEL.SET.lua.cmd2 = d"), "");
    // Subtraction shows the order of the arguments as well: 7 - 2 is 5, while swapped inputs would
    // give -5.
    EXPECT_EQ(Run("return MODEL.lua.cmd2(7, 2)"), "5");

    // A command model of a service has no function: nil both ways.
    CALL_MODEL* service = PublishCommand("svc", 0, [](CALL_ARGS&) {});
    EXPECT_TRUE(types_->GetDescriptor(service).IsNil());
    EXPECT_TRUE(types_->ModelValueToScript(service).IsNil());
    // No model at all is answered the same way as a model that cannot be described.
    EXPECT_TRUE(types_->GetDescriptor(nullptr).IsNil());

    // getDescriptor takes exactly one access object.
    const char* const refused[] = {
        "return select('#', MODEL.lua.m.a.GET:getDescriptor(1))",
        "local g = MODEL.lua.m.a.GET return select('#', g.getDescriptor())",
        "local g = MODEL.lua.m.a.GET return select('#', g.getDescriptor(5))",
        "local g = MODEL.lua.m.a.GET return select('#', g.getDescriptor(MODEL.lua.SET))",
    };
    for (const char* source : refused) {
        SCOPED_TRACE(source);
        EXPECT_EQ(Run(source), "0");
    }
}

TEST_F(ModelValues, AccessObjectsOfferTheMembersOfTheirKind) {
    // g belongs to a value model and node to a namespace node, so the members of the two kinds can
    // be compared.
    ASSERT_EQ(Run("MODEL.SET.lua.i = INT_MODEL(1) MODEL.SET.lua.n.a = INT_MODEL(2) "
                  "g = MODEL.lua.i.GET node = MODEL.lua.n.GET"),
              "");
    // The value model offers getDescriptor and the node does not. Names that belong to other
    // kinds, unknown names, and number or boolean keys read as nil instead of raising an error.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"type(g.getDescriptor)", "function"},
        {"g.size", "nil"},
        {"g.ListChanged", "nil"},
        {"g.x", "nil"},
        {"g[1]", "nil"},
        {"g['1']", "nil"},
        {"g[true]", "nil"},
        {"node.getDescriptor", "nil"},
        {"g:getDescriptor() ~= nil", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(Run(std::string("return ") + c.expression), c.expected);
    }
    // The model gone: the object offers nothing and gives nothing.
    ASSERT_EQ(Run("MODEL.SET.lua.i = nil"), "");
    // g is still held by the script, but its model is dead, so even the member it offered before
    // is now nil. The call gives one explicit nil, where a kept path whose model is gone gives no
    // value.
    EXPECT_EQ(Run("return g.getDescriptor, g()"), "nil,nil");
}

}  // namespace lua_model_values_test
