// Command models implemented by script functions: the parameters handed in
// by type with their defaults, the results written to the out parameters,
// the parameter types, failures, and a script calling one through a path.
#include "basic/date_time.h"
#include "databind/empty_call_args.h"
#include "script/models/lua_call_model.h"
#include "tests/script/models/script_models_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lua_call_model_test {

using test_support::LOG_CAPTURE;

// A native caller's fields: ints given, and every write recorded.
struct RECORDING_ARGS : public EMPTY_CALL_ARGS {
    explicit RECORDING_ARGS(std::vector<int32_t> given) : ints(std::move(given)) {}
    bool GetInt(int32_t i, int32_t& out) override {
        // A field outside the given ints returns false and leaves the output alone, which is how
        // the tests leave out an argument.
        if (i < 0 || i >= static_cast<int32_t>(ints.size())) return false;
        out = ints[static_cast<size_t>(i)];
        return true;
    }
    // Writes are keyed by field, so they read back in field order whatever the order of the calls,
    // and a second write to a field would replace the first.
    void SetInt(int32_t i, int32_t value) override { writes[i] = "int " + std::to_string(value); }
    void SetTime(int32_t i, const TIMETYPE& value) override { writes[i] = "time " + std::to_string(value.value); }
    void SetBool(int32_t i, bool value) override { writes[i] = value ? "bool 1" : "bool 0"; }
    int32_t GetArgCount() const override { return static_cast<int32_t>(ints.size()); }

    std::vector<int32_t> ints;
    std::map<int32_t, std::string> writes;
};

class ScriptCallModel : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        StartHost();
    }

    LuaObject Function(const std::string& source) {
        // The leading return makes the chunk hand back the function itself, which the call then
        // leaves on top of the stack.
        const std::string chunk = "return " + source;
        LuaObject function;
        if (LuaLoadBuffer(L, chunk.data(), chunk.size(), "=f") == 0 && LuaPCall(L, 0, 1, 0) == 0) {
            function.AssignSlot(LuaStackSlot::Top(L));
        }
        // Drops the function or the error message alike. The slot must be taken before this, and
        // if loading or running failed the returned object was never assigned.
        LuaSetTop(L, 0);
        return function;
    }

    // The writes of one invocation, as "field: write" joined by "; ".
    std::string Invoke(const std::string& function, const std::vector<int32_t>& codes, std::vector<int32_t> given) {
        LUA_CALL_MODEL model(host_, Function(function), codes);
        // Only the recorded writes are reported. The result of the call is ignored, so a failed
        // call and one that wrote nothing both give an empty text.
        RECORDING_ARGS args(std::move(given));
        (void)model.Invoke(args);
        std::string text;
        for (const auto& write : args.writes) {
            if (!text.empty()) text += "; ";
            text += std::to_string(write.first) + ": " + write.second;
        }
        return text;
    }
};

TEST_F(ScriptCallModel, InParametersBecomeArgumentsAndResultsFillOutParameters) {
    const char* add = "function(a, b) return a + b end";
    // In the codes, 0x100 marks a parameter handed in, 0x200 one written back, and the low digits
    // give the type. Written fields are numbered by their place among all codes, so the sum of two
    // inputs lands in field 2. A missing int counts as 0 (2 + 0 = 2) and a missing time as -1.
    // Times wrap within a day of 86400000 milliseconds: -1 becomes 86399999 and 90000000 becomes
    // 3600000.
    const struct {
        const char* function;
        // Results pair with out parameters in order. Extra results are dropped, and a missing or
        // unfitting one leaves its field unwritten but still uses up its place: 'x' is skipped for
        // field 0 and 0 goes to field 1. Type 9 is not passed at all, so in that row the function
        // gets 6 as its first argument and nothing as its second.
        std::vector<int32_t> codes;
        std::vector<int32_t> given;
        const char* expected;
    } cases[] = {
        {add, {0x101, 0x101, 0x201}, {2, 3}, "2: int 5"},
        {add, {0x101, 0x101, 0x201}, {2}, "2: int 2"},
        {"function() return -1 end", {0x206}, {}, "0: time 86399999"},
        {"function() return 90000000 end", {0x206}, {}, "0: time 3600000"},
        {"function() return 7 end", {0x201, 0x201}, {}, "0: int 7"},
        {"function() return 1, 2, 3 end", {0x201}, {}, "0: int 1"},
        {"function() return 'x', 0 end", {0x201, 0x200}, {}, "1: bool 0"},
        {"function(a, b) return a, b end", {0x109, 0x101, 0x201, 0x201}, {5, 6}, "2: int 6"},
        {"function(a) return a end", {0x106, 0x201}, {}, "1: int -1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Invoke(c.function, c.codes, c.given), c.expected) << c.function;
}

TEST_F(ScriptCallModel, AFailingFunctionWritesNothing) {
    // Must exist before the call so that it catches the line logged during it.
    LOG_CAPTURE log("lua");
    EXPECT_EQ(Invoke("function() error('broken') end", {0x201}, {}), "");
    EXPECT_EQ(log.Count("lua", 1, "error when calling lua function : "), 1) << log.Dump();
}

TEST_F(ScriptCallModel, ParameterTypesInTheCallNumbering) {
    // Indexed by the type in the parameter code, giving the number GetArgType reports: type 0 is
    // reported as 2 and type 4 as 3. The order differs, so the two numberings cannot be swapped
    // for each other.
    const int32_t expected[] = {2, 1, 4, 5, 3, 6, 8, 9, 11, 0};
    std::vector<int32_t> codes;
    for (int32_t type = 0; type < 10; ++type) codes.push_back(0x100 | type);
    LUA_CALL_MODEL model(host_, Function("function() end"), codes);
    EXPECT_EQ(model.GetArgCount(), 10);
    // All ten are inputs, so all ten are required, including type 9, whose reported type is 0.
    EXPECT_EQ(model.GetRequiredArgCount(), 10);
    for (int32_t type = 0; type < 10; ++type) EXPECT_EQ(model.GetArgType(type), expected[type]) << type;
    // An index past the last parameter gives 0, the same answer as type 9.
    EXPECT_EQ(model.GetArgType(10), 0);
}

TEST_F(ScriptCallModel, AScriptCallsItThroughAPath) {
    LUA_CALL_MODEL model(host_, Function("function(a, b) return a + b end"), {0x101, 0x101, 0x201});
    // Publishes a pointer to a local, so the model has to live until the last script call below.
    Publish(&model, "add");
    // The script passes only the two inputs. The out parameter comes back as the return value.
    EXPECT_EQ(Run("return MODEL.add(2, 3)"), "5");
    // Replaces the function inside the published model, so the path needs no new publishing. With
    // 2 and 3 the product 6 cannot be mistaken for the old sum 5.
    model.Assign(Function("function(a, b) return a * b end"), {0x101, 0x101, 0x201});
    EXPECT_EQ(Run("return MODEL.add.CALL(2, 3)"), "6");
}

}  // namespace lua_call_model_test
