// The "builtin" object and the lookups of objects and variables by name in
// the root namespace.
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/elements/layer/kvui_layer.h"
#include "script/bindings/lua_imp.h"
#include "script/bindings/lua_var_class.h"
#include "script/engine/lua_api.h"
#include "ui/screen/lua_call_native.h"
#include "ui/screen/screen_lookups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace screen_lookups_test {
namespace {

// Passes the length without the terminating null. Tests that need to see whether a name is still
// unknown ask the table's Find instead.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// Makes a layer for the names that begin with "made_".
class LAYER_FACTORY : public NAMESPACE_ENVIRONMENT {
public:
    // The object is returned without a name; the lookup that asked for it names it and adds it to
    // the namespace. Null refuses the name.
    DYNAMIC_OBJECT* CreateObject(const char* name) override {
        if (std::strncmp(name, "made_", 5) != 0) return nullptr;
        return new KVUI_LAYER(std::make_unique<KVLAYER>());
    }
    std::unique_ptr<NAMESPACE_ENVIRONMENT> CreateChildEnvironment(KVUI_NAMESPACE&) override { return nullptr; }
    int32_t CallFunction(uint32_t, CALL_ARGS&) override { return DYNAMIC_OBJECT::NO_SUCH_METHOD; }
};

// The least an owner needs for a root namespace: no current state, and a global namespace filled
// in later.
class NO_OWNER : public NAMESPACE_OWNER {
public:
    KVUI_NAMESPACE* GetGlobalNamespace() override { return global; }
    DYNAMIC_OBJECT* GetCurrentState() override { return nullptr; }
    KVUI_NAMESPACE* global = nullptr;
};

// Builds a root namespace with exactly two children, a layer and a variable, and an environment
// that can make more layers on demand.
class ScreenLookupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = new KVUI_NAMESPACE(&owner);
        // The namespace needs its owner's address when it is constructed, so the owner can learn
        // of the root only afterwards.
        owner.global = root;
        root->SetEnvironment(std::make_unique<LAYER_FACTORY>());
        auto* layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
        layer->SetName("aLayer");
        root->AddChild(layer);
        variable = UI_VARIABLE::Create(VARIANT());
        variable->SetName("aVariable");
        root->AddChild(variable);
    }
    void TearDown() override {
        // The children are released before the root itself, while the owner, a member of the
        // fixture, is still alive.
        root->ReleaseChildren();
        root->Release();
    }

    NO_OWNER owner;
    KVUI_NAMESPACE* root = nullptr;
    UI_VARIABLE* variable = nullptr;
};

TEST_F(ScreenLookupsTest, BuiltinAnswersTheBuiltInFunctionsByName) {
    auto* builtin = new BUILTIN_OBJECT();
    EXPECT_STREQ(builtin->GetName(), "builtin");
    VARIANT out;
    ASSERT_TRUE(builtin->GetProperty(Atom("max"), out));
    EXPECT_EQ(out.GetType(), VT_FUNCTION);
    // The function variant carries the address of the table's entry, so it is compared by pointer
    // and not by name.
    EXPECT_EQ(reinterpret_cast<BUILTIN_FUNCTION*>(out.GetPayload()), BuildBuiltinFunctionTable().FindByName("max"));
    VARIANT none;
    // An unknown name answers false and leaves the variant nil.
    EXPECT_FALSE(builtin->GetProperty(Atom("no_such_builtin_here"), none));
    EXPECT_EQ(none.GetType(), VT_NIL);
    builtin->Release();
}

TEST_F(ScreenLookupsTest, ObjectsByNameResolveOrComeFromTheChildFactory) {
    EXPECT_EQ(FindRootObjectByName(*root, ""), nullptr);
    EXPECT_EQ(FindRootObjectByName(*root, nullptr), nullptr);
    DYNAMIC_OBJECT* layer = FindRootObjectByName(*root, "aLayer");
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->GetName(), "aLayer");
    // Names never interned: the factory's object, named and kept, or null.
    const char* fresh = "made_h127_never_seen";
    // The lookup is meant to meet a name without an atom, so no other test in the process may use
    // this name earlier.
    ASSERT_EQ(GetGlobalAtomTable()->Find(fresh), 0u);
    DYNAMIC_OBJECT* made = FindRootObjectByName(*root, fresh);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), fresh);
    // Now the name has an atom, and the object is a child of the root under it.
    EXPECT_EQ(root->FindOwnChild(GetGlobalAtomTable()->Find(fresh)), made);
    // The factory refuses names without the "made_" prefix, so the lookup gives null.
    EXPECT_EQ(FindRootObjectByName(*root, "plain_h127_never_seen"), nullptr);
}

// Unlike the object lookup, this one creates nothing. A child of another type gives null, and so
// does an unknown name, even one with the "made_" prefix that the factory would accept. The count
// stays at the two children of the set-up.
TEST_F(ScreenLookupsTest, VariablesByNameAreOnlyVariablesOfKnownNames) {
    EXPECT_EQ(FindRootVariableByName(*root, "aVariable"), variable);
    EXPECT_EQ(FindRootVariableByName(*root, "aLayer"), nullptr);
    EXPECT_EQ(FindRootVariableByName(*root, ""), nullptr);
    const char* fresh = "made_h127_variable_never_seen";
    EXPECT_EQ(FindRootVariableByName(*root, fresh), nullptr);
    EXPECT_EQ(GetGlobalAtomTable()->Find(fresh), 0u) << "no atom is made";
    EXPECT_EQ(root->GetChildCount(), 2);
}

TEST(LuaCallNativeTest, AScriptCallsABuiltInThroughTheBridge) {
    auto host = std::make_unique<LUA_IMP>();
    // Installed before the script runs, since the call to maxfn goes from Lua to the native
    // function through it.
    InstallNativeCallBridge(*host);
    lua_State* L = host->GetState();
    auto* builtin = new BUILTIN_OBJECT();
    VARIANT max;
    ASSERT_TRUE(builtin->GetProperty(Atom("max"), max));
    // The function variant is still used after this release; it refers to the function and not to
    // the object that answered for it.
    builtin->Release();
    ASSERT_TRUE(host->GetVarClass()->PushVariant(L, &max, false));
    // Takes the pushed function off the stack and stores it as the global the script calls.
    LuaSetField(L, LUA_GLOBALS_INDEX, "maxfn");
    const char script[] = "return maxfn(3, 7), maxfn(-2, -9)";
    // The size leaves out the array's terminating null. Both results stay on the Lua stack, at 1
    // and 2: max(3, 7) is 7 and max(-2, -9) is -2.
    ASSERT_TRUE(host->DoBuffer(script, int32_t(sizeof script - 1), "=test", false, nullptr));
    ASSERT_EQ(LuaGetTop(L), 2);
    EXPECT_EQ(LuaToNumber(L, 1), 7);
    EXPECT_EQ(LuaToNumber(L, 2), -2);
    // Empties the stack of the two results before the host goes.
    LuaSetTop(L, 0);
}

}  // namespace
}  // namespace screen_lookups_test
