// Script models made through registration objects: a model registered,
// updated, replaced and removed by path; the "lua" namespace cleared;
// MULTI models from tables (self-containing ones too); script commands
// called from scripts and native code, also one that removes itself while
// it runs.
#include "databind/empty_call_args.h"
#include "kvcore/interface/isysmodel.h"
#include "script/models/lua_call_model.h"
#include "script/models/lua_model_types.h"
#include "script/models/lua_namespace_node.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lua_model_builder_test {

using script_models_test::VALUE_WATCHER;

// A native caller of a command: int fields given, int results kept.
struct INT_FIELDS : public EMPTY_CALL_ARGS {
    // Taken by value and moved in, so a test can pass a braced list: {2, 3, 0} is two inputs and a
    // slot that waits for the result.
    explicit INT_FIELDS(std::vector<int32_t> given) : ints(std::move(given)) {}
    bool GetInt(int32_t i, int32_t& out) override {
        // A refused index leaves out as it was.
        if (i < 0 || i >= static_cast<int32_t>(ints.size())) return false;
        out = ints[static_cast<size_t>(i)];
        return true;
    }
    void SetInt(int32_t i, int32_t value) override {
        // Results land in the vector the inputs came from, so an out parameter at index 2 is read
        // back as ints[2]. A write past the end is dropped; the vector does not grow.
        if (i >= 0 && i < static_cast<int32_t>(ints.size())) ints[static_cast<size_t>(i)] = value;
    }
    // The result slot counts as an argument: {2, 3, 0} reports three for a function of two inputs.
    int32_t GetArgCount() const override { return static_cast<int32_t>(ints.size()); }
    std::vector<int32_t> ints;
};

class ModelBuilder : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // checked here before the host is started on a half-made fixture.
        ASSERT_FALSE(HasFatalFailure());
        StartHost();
        types_ = host_->GetModelTypes();
        ASSERT_NE(types_, nullptr);
    }
    // Gives -1 where no model is found, so a missing model shows up as a wrong kind instead of a
    // null dereference.
    int32_t KindAt(const char* path) {
        IMODEL* model = Find(path);
        return model != nullptr ? model->GetKind() : -1;
    }

    // Borrowed from the host, not owned by the fixture.
    LUA_MODEL_TYPES* types_ = nullptr;
};

TEST_F(ModelBuilder, RegisteredModelIsUpdatedReplacedAndRemovedByPath) {
    EXPECT_EQ(Run("MODEL.SET.lua.a.b = INT_MODEL(5)"), "");
    // Nobody registered "lua.a" itself: registering "lua.a.b" made the namespace node on the way.
    LUA_NAMESPACE_NODE* a = dynamic_cast<LUA_NAMESPACE_NODE*>(Find("lua.a"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsScriptNamespace());
    IMODEL* b = Find("lua.a.b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetKind(), MODEL_KIND_INT);
    EXPECT_EQ(Run("return MODEL.lua.a.b.INT()"), "5");

    VALUE_WATCHER watcher;
    watcher.Watch(b);
    EXPECT_EQ(Run("MODEL.SET.lua.a.b = INT_MODEL(7)"), "");
    // A descriptor of the same kind updates the model in place: same pointer, one update carrying
    // 7, no death. Whatever is attached to the model stays attached.
    EXPECT_EQ(Find("lua.a.b"), b);
    EXPECT_EQ(watcher.updates, std::vector<int32_t>{7});
    EXPECT_EQ(watcher.deaths, 0);

    // An INT model cannot take a text value, so a change of kind destroys the old model and puts a
    // new one at the path. From here b dangles, and the checks go by path.
    EXPECT_EQ(Run("MODEL.SET.lua.a.b = CSTRING_MODEL('x')"), "");
    EXPECT_EQ(watcher.deaths, 1);
    EXPECT_EQ(KindAt("lua.a.b"), MODEL_KIND_CSTRING);
    EXPECT_EQ(Run("return MODEL.lua.a.b.STR()"), "x");

    EXPECT_EQ(Run("MODEL.SET.lua.a.b = nil"), "");
    EXPECT_EQ(Find("lua.a.b"), nullptr);
    // Removing the last member leaves the namespace that held it, even though it is now empty.
    EXPECT_NE(Find("lua.a"), nullptr);

    // A plain value has no model type: it removes and makes nothing.
    EXPECT_EQ(Run("MODEL.SET.lua.a.b = INT_MODEL(1) MODEL.SET.lua.a.b = 5 return MODEL.lua.a.b.EXISTS()"), "false");
    // Number keys name paths too.
    EXPECT_EQ(Run("MODEL.SET.lua.a[3] = BOOL_MODEL(true) return MODEL.lua.a[3].BOOL()"), "true");
}

TEST_F(ModelBuilder, OnlyTheExactPathLuaClearsTheNamespace) {
    ASSERT_EQ(Run("MODEL.SET.lua.a.b = INT_MODEL(1) MODEL.SET.lua.c = INT_MODEL(2) "
                  "MODEL.SET.lua.m = MULTI_MODEL{x = 3}"),
              "");
    // One watcher for each depth: a member of a nested namespace, a direct child of the root, and
    // a member inside a MULTI model.
    VALUE_WATCHER ab, c, mx;
    ab.Watch(Find("lua.a.b"));
    c.Watch(Find("lua.c"));
    mx.Watch(Find("lua.m.x"));
    // The zero counts below mean something only if a model was really found and watched.
    ASSERT_NE(mx.GetModel(), nullptr);

    const char* const harmless[] = {
        "MODEL.SET.lua.m.x = nil",       // through a MULTI model: no holder
        "MODEL.SET.lua = INT_MODEL(1)",  // the namespace takes no value
    };
    for (const char* source : harmless) {
        SCOPED_TRACE(source);
        EXPECT_EQ(Run(source), "");
        // Counts cannot be negative, so a zero sum means that none of the three has died.
        EXPECT_EQ(mx.deaths + ab.deaths + c.deaths, 0);
        EXPECT_EQ(KindAt("lua.m.x"), MODEL_KIND_INT);
    }
    EXPECT_EQ(Run("MODEL.SET.lua = nil"), "");
    EXPECT_EQ(ab.deaths, 1);
    EXPECT_EQ(c.deaths, 1);
    EXPECT_EQ(mx.deaths, 1);
    // The root is emptied but not replaced: the path "lua" still finds the same node, so the
    // namespace can be filled again.
    EXPECT_EQ(types_->GetRoot()->GetChildCount(), 0);
    EXPECT_EQ(Find("lua"), types_->GetRoot());
}

TEST_F(ModelBuilder, MultiModelsAreBuiltFromTables) {
    ASSERT_EQ(Run("MODEL.SET.lua.m = MULTI_MODEL{a = 1, [2] = 'x', [true] = 3, n = {k = L'w'}}"), "");
    LUA_NAMESPACE_NODE* m = dynamic_cast<LUA_NAMESPACE_NODE*>(Find("lua.m"));
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->IsScriptNamespace());
    // Four entries give three members. The number key 2 becomes the name "2", the boolean key
    // names nothing, and the nested table becomes a node of its own.
    EXPECT_EQ(m->GetChildCount(), 3);
    EXPECT_EQ(KindAt("lua.m.a"), MODEL_KIND_INT);
    EXPECT_EQ(KindAt("lua.m.2"), MODEL_KIND_CSTRING);
    EXPECT_EQ(KindAt("lua.m.n.k"), MODEL_KIND_WSTRING);
    EXPECT_EQ(Run("return MODEL.lua.m.a.INT(), MODEL.lua.m[2].STR()"), "1,x");

    // A table given again destroys every member first, those it names too.
    VALUE_WATCHER a;
    a.Watch(Find("lua.m.a"));
    ASSERT_EQ(Run("MODEL.SET.lua.m = MULTI_MODEL{a = 4}"), "");
    EXPECT_EQ(a.deaths, 1);
    // The node itself is kept and its members are made anew, so m remains a valid pointer while
    // the old "a" is dead. The members "2" and "n" of the first table are not carried over, which
    // leaves one child.
    EXPECT_EQ(Find("lua.m"), m);
    EXPECT_EQ(m->GetChildCount(), 1);
    EXPECT_EQ(Run("return MODEL.lua.m.a.INT()"), "4");

    // A table that contains itself: the inner occurrence makes nothing.
    ASSERT_EQ(Run("local t = {v = 1} t.self = t t.deeper = {back = t} MODEL.SET.lua.c = MULTI_MODEL(t)"), "");
    EXPECT_EQ(KindAt("lua.c.v"), MODEL_KIND_INT);
    EXPECT_EQ(Find("lua.c.self"), nullptr);
    // Here t holds deeper and deeper holds t again through back. The node for deeper is made, but
    // back is skipped although t is two levels up, so the check covers the whole chain of
    // enclosing tables, not just the nearest one.
    EXPECT_EQ(KindAt("lua.c.deeper"), MODEL_KIND_NODE);
    EXPECT_EQ(Find("lua.c.deeper.back"), nullptr);
}

TEST_F(ModelBuilder, CommandsAreCalledFromScriptsAndNativeCode) {
    ASSERT_EQ(Run("MODEL.SET.lua.cmd = CALL_MODEL(function(a, b) return a + b end, 'int', 'int', 'int out')"), "");
    IMODEL* command = Find("lua.cmd");
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->GetKind(), MODEL_KIND_CALL);
    EXPECT_EQ(Run("return MODEL.lua.cmd(2, 3)"), "5");
    // The function's return value goes to the 'int out' parameter, here the third field: 2 + 3
    // replaces the 0 with 5.
    INT_FIELDS fields({2, 3, 0});
    (void)static_cast<CALL_MODEL*>(command)->Invoke(fields);
    EXPECT_EQ(fields.ints[2], 5);

    // Another CALL descriptor keeps the model with the new function.
    ASSERT_EQ(Run("MODEL.SET.lua.cmd = CALL_MODEL(function(a, b) return a * b end, 'int', 'int', 'int out')"), "");
    // The pointer taken before the second registration still names the command; the result changes
    // from 2 + 3 = 5 to 2 * 3 = 6.
    EXPECT_EQ(Find("lua.cmd"), command);
    EXPECT_EQ(Run("return MODEL.lua.cmd(2, 3)"), "6");
}

TEST_F(ModelBuilder, CommandThatRemovesItselfFinishesItsCall) {
    // Three ways for a command to lose its own model: removal, replacement by another kind, and
    // clearing the whole namespace around it.
    const struct {
        const char* removal;
    } cases[] = {
        {"MODEL.SET.lua.cmd = nil"},
        {"MODEL.SET.lua.cmd = INT_MODEL(1)"},
        {"MODEL.SET.lua = nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removal);
        // The removal runs inside the command, and collectgarbage() then collects whatever nothing
        // holds any more. The sum after it can be computed and returned only if the running call
        // keeps its function and arguments alive.
        const std::string define = std::string("MODEL.SET.lua.cmd = CALL_MODEL(function(a, b) ") + c.removal +
                                   " collectgarbage() return a + b end, 'int', 'int', 'int out')";
        ASSERT_EQ(Run(define), "");
        VALUE_WATCHER watcher;
        watcher.Watch(Find("lua.cmd"));
        EXPECT_EQ(Run("return MODEL.lua.cmd(2, 3)"), "5");
        EXPECT_EQ(watcher.deaths, 1);
        // Nothing at the path (-1) and the INT model of the second case both pass; what must not
        // be there is the command.
        EXPECT_NE(KindAt("lua.cmd"), MODEL_KIND_CALL);

        // Called natively the same way.
        ASSERT_EQ(Run(define), "");
        IMODEL* command = Find("lua.cmd");
        ASSERT_NE(command, nullptr);
        // The watcher is reused, so its count goes on from the script call: the second death makes
        // it 2.
        watcher.Watch(command);
        // Fresh inputs keep this result, 4 + 5 = 9, apart from the 5 of the script call.
        INT_FIELDS fields({4, 5, 0});
        (void)static_cast<CALL_MODEL*>(command)->Invoke(fields);
        // The out field is written although the model was destroyed during the call.
        EXPECT_EQ(fields.ints[2], 9);
        EXPECT_EQ(watcher.deaths, 2);
        EXPECT_NE(KindAt("lua.cmd"), MODEL_KIND_CALL);
    }
}

TEST_F(ModelBuilder, ValuesThatMakeNoModel) {
    // Numbers, strings, plain tables, registration objects and functions are not model
    // descriptors. Assigning one at an unused path gives no error text and leaves the path empty.
    const struct {
        const char* source;
    } cases[] = {
        {"MODEL.SET.lua.v = 5"},
        {"MODEL.SET.lua.v = 'text'"},
        {"MODEL.SET.lua.v = {1, 2}"},
        {"MODEL.SET.lua.v = MODEL.lua.SET"},
        {"MODEL.SET.lua.v = print"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Run(c.source), "");
        EXPECT_EQ(Find("lua.v"), nullptr);
    }
}

}  // namespace lua_model_builder_test
