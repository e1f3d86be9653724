// Scripts calling native command models: the argument count, the typed
// readers over script arguments, and the results set back, also into
// out-parameter objects.
#include "basic/kvstring.h"
#include "basic/value_object.h"
#include "script/bindings/lua_var_class.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lua_call_arguments_test {

class CallArguments : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // StartHost would run on a half-prepared fixture.
        ASSERT_FALSE(HasFatalFailure());
        StartHost();
    }

    // A script variable holding the int, as the global name.
    void AddVariable(const char* name, int32_t value) {
        VALUE_OBJECT* variable = new VALUE_OBJECT();
        variable->GetValue().SetInt(value);
        LuaObject wrapper;
        host_->GetVarClass()->WrapObject(wrapper, variable, false, true);
        // Gives up this function's own reference. It has to come after WrapObject, so that the
        // wrapper already holds the object when the reference goes.
        variable->Release();
        wrapper.Push();
        // Takes the value that Push left on the stack, which leaves the stack as it was.
        LuaSetField(L, LUA_GLOBALS_INDEX, name);
    }
};

TEST_F(CallArguments, TheCountCoversDeclaredAndGivenArguments) {
    int32_t count = -1;
    // Starts as true, so the false expected below can only come from GetInt failing on the
    // argument that was not given.
    bool delivered = true;
    PublishCommand("two", 2, [&](CALL_ARGS& args) {
        count = args.GetArgCount();
        int32_t value = 0;
        delivered = args.GetInt(1, value);
    });
    // The count is the larger of declared and given: two declared and one given make 2, while none
    // declared and three given make 3 further down.
    EXPECT_EQ(Run("MODEL.two(1)"), "");
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(delivered);

    PublishCommand("none", 0, [&](CALL_ARGS& args) { count = args.GetArgCount(); });
    EXPECT_EQ(Run("MODEL.none(1, 2, 3)"), "");
    EXPECT_EQ(count, 3);
    // The count was 3 before, so reading 0 also shows that the CALL form reached the command.
    EXPECT_EQ(Run("MODEL.none.CALL()"), "");
    EXPECT_EQ(count, 0);
}

TEST_F(CallArguments, ReadersConvertOrDeliverNothing) {
    std::string seen;
    PublishCommand("read", 1, [&](CALL_ARGS& args) {
        int32_t i = 0;
        bool b = true;
        CSTRING c;
        WSTRING w;
        seen = args.GetInt(0, i) ? "int " + std::to_string(i) : "int -";
        seen += args.GetBool(0, b) ? (b ? " bool 1" : " bool 0") : " bool -";
        seen += args.GetString(0, c) ? std::string(" str ") + c.GetText() : " str -";
        const bool wide = args.GetWString(0, w);
        // The wide text is 7 only for exactly that one character. A question mark means some other
        // text was delivered, and a dash that nothing was.
        seen += wide && w.GetLength() == 1 && w.GetText()[0] == u'7' ? " wstr 7" : wide ? " wstr ?" : " wstr -";
    });
    // A string gives an int only if all of it is a number: '42' gives 42 and '4x' gives nothing.
    // Strings never become bools, not even '1', whereas the numbers 0 and 7 give false and true.
    // Numbers convert to both string kinds, but a narrow string is not delivered as a wide one,
    // nor a wide one as narrow. The number 0 shows a question mark because its wide text is not 7.
    const struct {
        const char* argument;
        const char* expected;
    } cases[] = {
        {"'42'", "int 42 bool - str 42 wstr -"},
        {"'4x'", "int - bool - str 4x wstr -"},
        {"true", "int - bool 1 str - wstr -"},
        {"0", "int 0 bool 0 str 0 wstr ?"},
        {"'1'", "int 1 bool - str 1 wstr -"},
        {"7", "int 7 bool 1 str 7 wstr 7"},
        {"L'x'", "int - bool - str - wstr ?"},
        {"seven", "int 7 bool 1 str 7 wstr 7"},
    };
    // Has to exist before the loop, as the last row names this global. The variable reads just
    // like the plain number 7.
    AddVariable("seven", 7);
    for (const auto& c : cases) {
        // Cleared so that a command that did not run cannot pass on the previous row's text.
        seen.clear();
        EXPECT_EQ(Run(std::string("MODEL.read(") + c.argument + ")"), "") << c.argument;
        EXPECT_EQ(seen, c.expected) << c.argument;
    }
}

TEST_F(CallArguments, ResultsComeBackInTheOrderSetAndFillOutParameters) {
    PublishCommand("swap", 0, [](CALL_ARGS& args) {
        args.SetInt(1, 11);
        args.SetInt(0, 10);
    });
    // Results follow the order of the Set calls and not their indexes: index 1 was set first, so
    // 11 comes before 10.
    EXPECT_EQ(Run("return MODEL.swap()"), "11,10");

    PublishCommand("out", 1, [](CALL_ARGS& args) { args.SetWString(0, WSTRING::ConstructLiteral(u"w")); });
    // The box's __assign metamethod receives the written value, so the same result arrives twice,
    // as the return value and inside the box.
    EXPECT_EQ(Run("local box = setmetatable({}, {__assign = function(self, v) rawset(self, 'got', v) return true end}) "
                  "local r = MODEL.out(box) return r == L'w', rawget(box, 'got') == L'w'"),
              "true,true");
    PublishCommand("answer", 1, [](CALL_ARGS& args) { args.SetInt(0, 42); });
    AddVariable("n", 0);
    // Calling the variable reads its value, which the command changed from 0 to 42.
    EXPECT_EQ(Run("local r = MODEL.answer(n) return r, n()"), "42,42");

    // Index 3 lies past the single argument given. The value is still returned, but there is no
    // object at that position to fill, so the box at index 0 stays untouched.
    PublishCommand("beyond", 0, [](CALL_ARGS& args) { args.SetQword(3, 5); });
    EXPECT_EQ(Run("local box = setmetatable({}, {__assign = function(self, v) rawset(self, 'got', v) end}) "
                  "local r = MODEL.beyond(box) return QWORD.isTheTypeOf(r), rawget(box, 'got')"),
              "true,nil");
}

}  // namespace lua_call_arguments_test
