// The model-type binding: the "lua" namespace in the registry over the
// host's life, registration and access objects (texts, extension, the
// recognisers, a model that dies under an access object), "Callback Arg"
// objects, and finalizers that run after the host is gone.
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/isysmodel.h"
#include "script/models/lua_model_types.h"
#include "script/models/lua_namespace_node.h"
#include "script/models/lua_script_model.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace lua_model_types_test {

using script_models_test::COUNTING_VIEWER;

class DEATH_VIEWER : public COUNTING_VIEWER {
public:
    void OnModelDestroyed(IMODEL* model) override {
        // Counted before the base class handles the death.
        ++deaths;
        COUNTING_VIEWER::OnModelDestroyed(model);
    }
    int deaths = 0;
};

// Notes whether the registry still listed "lua" when the root died.
class ROOT_VIEWER : public DEATH_VIEWER {
public:
    void OnModelDestroyed(IMODEL* model) override {
        // Both facts are noted at the start of the callback, before the base class does its part;
        // the registry is tested for null before its root is asked.
        ISYSMODEL* registry = GetSysModel();
        registryAlive = registry != nullptr;
        listedAtDeath = registry != nullptr && registry->GetRoot()->FindChild("lua", 3) != nullptr;
        DEATH_VIEWER::OnModelDestroyed(model);
    }
    // The two flags start with the values the test rejects, so a callback that did not run cannot
    // pass for a good one.
    bool listedAtDeath = true;
    bool registryAlive = false;
};

class ModelTypes : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        // A fatal failure in the base SetUp does not stop this function by itself.
        ASSERT_FALSE(HasFatalFailure());
        StartHost();
        types_ = host_->GetModelTypes();
        ASSERT_NE(types_, nullptr);
    }
    // Enters a plain INT model into the namespace under "lua.<path>".
    LUA_SCRIPT_INT_MODEL* Register(const char* path) {
        // The walk is asked to create what is missing, so for "lua.n.m" it makes the node "lua.n"
        // and returns it as the holder, with "m" as the leaf. The model is then entered under that
        // leaf.
        LUA_NAMESPACE_WALK walk;
        const CSTRING text = CSTRING::ConstructCopy(path);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(types_->SplitLuaPath(text, true, walk));
        LUA_SCRIPT_INT_MODEL* model = new LUA_SCRIPT_INT_MODEL();
        // The namespace takes the model over: the tests do not delete it, and it dies when it is
        // removed or when the host goes.
        walk.holder->SetChild(model, walk.leaf.GetText());
        return model;
    }

    // Belongs to the host and is not to be used after Shutdown().
    LUA_MODEL_TYPES* types_ = nullptr;
};

TEST_F(ModelTypes, PublishesTheNamespaceForTheHostsLife) {
    ASSERT_NE(sysModel_->GetRoot()->FindChild("lua", 3), nullptr);
    // What the registry lists as "lua" is the binding's own root node, not a copy of it.
    EXPECT_EQ(sysModel_->GetRoot()->FindChild("lua", 3), types_->GetRoot());
    EXPECT_EQ(Run("return tostring(MODEL.lua.GET)"), "MODEL.GET.lua");
    DEATH_VIEWER viewer;
    LUA_SCRIPT_INT_MODEL* model = Register("lua.held");
    viewer.SetModel(model);
    model->AddViewer(&viewer, false);

    // Both objects stay in globals, so they are still alive in the script state when the host is
    // shut down.
    Run("s = MODEL.lua.SET; g = MODEL.lua.GET");
    CSTRING name;
    EXPECT_STREQ(host_->GetTypeName(name, Global("s")).GetText(), "MODEL.SET (model registration) userdata");
    EXPECT_STREQ(host_->GetTypeName(name, Global("g")).GetText(), "MODEL.GET (model object access) userdata");

    // The root dies with the host, after it left the registry.
    ROOT_VIEWER rootViewer;
    rootViewer.SetModel(types_->GetRoot());
    // The root gets its own viewer, which looks at the registry at the moment of death.
    types_->GetRoot()->AddViewer(&rootViewer, false);
    Shutdown();
    EXPECT_EQ(rootViewer.deaths, 1);
    EXPECT_TRUE(rootViewer.registryAlive);
    // The order at shutdown is: "lua" leaves the registry, then the root is destroyed while the
    // registry still exists. A lookup can therefore not meet a dying root.
    EXPECT_FALSE(rootViewer.listedAtDeath);
    // The model registered under the root dies along with it.
    EXPECT_EQ(viewer.deaths, 1);
}

TEST_F(ModelTypes, RegistrationObjects) {
    // SET moves to the front of the text wherever it stood in the path, and further keys extend
    // that path. Just paths at or below "lua" can be extended: x.SET has a text, but x.SET.y is
    // nil, and "luax" does not pass for "lua". A boolean key names nothing. SETPERSISTENT objects
    // print an empty text, so two with different paths compare equal as text.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"return tostring(MODEL.lua.a.SET)", "MODEL.SET.lua.a"},
        {"return tostring(MODEL.lua.a.SET.b)", "MODEL.SET.lua.a.b"},
        {"return tostring(MODEL.lua.a.SET[2])", "MODEL.SET.lua.a.2"},
        {"return tostring(MODEL.SET.lua)", "MODEL.SET.lua"},
        {"return tostring(MODEL.x.SET)", "MODEL.SET.x"},
        {"return MODEL.x.SET.y", "nil"},
        {"return MODEL.SET.luax", "nil"},
        {"return MODEL.lua.SET[true]", "nil"},
        {"return tostring(MODEL.lua.a.SETPERSISTENT)", ""},
        {"return tostring(MODEL.lua.a.SETPERSISTENT.b) == tostring(MODEL.lua.SETPERSISTENT)", "true"},
        {"return MODEL.x.SETPERSISTENT.y, MODEL.lua.SETPERSISTENT[true]", "nil,nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Run(c.source), c.expected);
    }
    Run("p = MODEL.lua.a.SETPERSISTENT.b");
    // The path of a persistent object cannot be seen in its text, so it is read natively. The
    // recogniser accepts persistent objects as well as plain ones.
    const CSTRING* text = types_->AsModelSet(Global("p"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetText(), "lua.a.b");
    EXPECT_EQ(types_->AsModelGet(Global("p")), nullptr);
}

TEST_F(ModelTypes, AccessObjects) {
    // Unlike SET, GET needs a model that is there: the same path gives an object after the
    // registration below.
    EXPECT_EQ(Run("return MODEL.lua.a.GET"), "nil");
    LUA_SCRIPT_INT_MODEL* a = Register("lua.a");
    // Makes the node "lua.n" on the way.
    Register("lua.n.m");
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"return tostring(MODEL.lua.a.GET)", "MODEL.GET.lua.a"},
        {"return tostring(MODEL.lua.n.m.GET)", "MODEL.GET.lua.n.m"},
        {"return MODEL.x.GET, MODEL.lua.zz.GET, MODEL.GET", "nil,nil,nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Run(c.source), c.expected);
    }
    Run("root = MODEL.lua.GET; g = MODEL.lua.a.GET");
    const LUA_MODEL_ACCESS_OBJECT* root = types_->AsModelGet(Global("root"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->model.Get(), types_->GetRoot());
    const LUA_MODEL_ACCESS_OBJECT* g = types_->AccessOf(Global("g"));
    // The pointer leads into the script's object. The global g keeps that object alive, which the
    // checks after the removal depend on.
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->path.GetText(), "lua.a");
    EXPECT_EQ(g->model.Get(), a);

    // A scoped path has no access object.
    LUA_SCRIPT_INT_MODEL scope;
    // A path rooted at a model carries no full name under "lua", so GET, asked through Index()
    // directly, gives nil.
    LuaObject scoped = host_->GetModelNamespace()->GetPathClass()->NewScopedModelPath(&scope).second;
    LuaObject key;
    key.SetString(L, "GET");
    EXPECT_TRUE(host_->GetModelNamespace()->Index(scoped, key).IsNil());

    // The model dies under the object: it offers nothing from then on.
    types_->GetRoot()->RemoveChild("a");
    // The object refers to the model weakly: the reference reads null after the removal, while the
    // local pointer a now dangles.
    EXPECT_EQ(g->model.Get(), nullptr);
    // The text comes from the path the object stored, so it outlives the model.
    EXPECT_EQ(Run("return tostring(g)"), "MODEL.GET.lua.a");
}

TEST_F(ModelTypes, SplitsFullPathsOfTheNamespace) {
    LUA_SCRIPT_INT_MODEL* a = Register("lua.a");
    // The name must be "lua" as a whole: "luax" and "lu" are refused even with create set. "lua"
    // alone has no holder. A trailing dot is ignored. Without create the walk over "lua.x.y.z"
    // stops at "lua" with neither holder nor leaf; with create it makes x and y and leaves z to
    // the caller. The order of these two cases matters, since after the second one the nodes
    // exist.
    const struct {
        const char* text;
        bool create;
        bool accepted;
        const char* path;
        bool holder;
        const char* leaf;
    } cases[] = {
        {"lua", false, true, "", false, "lua"},
        {"luax", true, false, "", false, ""},
        {"lu", true, false, "", false, ""},
        {"lua.a.", false, true, "lua", true, "a"},
        {"lua.x.y.z", false, true, "lua", false, ""},
        {"lua.x.y.z", true, true, "lua.x.y", true, "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new walk for each case, so no field can keep a value from the one before.
        LUA_NAMESPACE_WALK walk;
        EXPECT_EQ(types_->SplitLuaPath(CSTRING::ConstructCopy(c.text), c.create, walk), c.accepted);
        EXPECT_STREQ(walk.path.GetText(), c.path);
        EXPECT_EQ(walk.holder != nullptr, c.holder);
        EXPECT_STREQ(walk.leaf.GetText(), c.leaf);
    }
    LUA_NAMESPACE_WALK root;
    ASSERT_TRUE(types_->SplitLuaPath(CSTRING::ConstructCopy("lua"), false, root));
    // "lua" has no holder, but the walk still gives the root as the model it found.
    EXPECT_EQ(root.model, types_->GetRoot());
    LUA_NAMESPACE_WALK trailing;
    ASSERT_TRUE(types_->SplitLuaPath(CSTRING::ConstructCopy("lua.a."), false, trailing));
    EXPECT_EQ(trailing.model, a);
    // For "lua.a." both ends are found: the model itself and the node that holds it.
    EXPECT_EQ(trailing.holder, types_->GetRoot());
}

TEST_F(ModelTypes, CollectingAnAccessObjectLeavesItsModel) {
    DEATH_VIEWER viewer;
    LUA_SCRIPT_INT_MODEL* a = Register("lua.a");
    viewer.SetModel(a);
    a->AddViewer(&viewer, false);
    // Lua runs a userdata's finalizer in one collection and frees its memory in a later one, hence
    // two.
    Run("local g = MODEL.lua.a.GET; g = nil; collectgarbage(); collectgarbage()");
    a->Set(5);
    // The update proves that the viewer is still attached and the model still works after the
    // object is gone.
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(viewer.deaths, 0);
    EXPECT_EQ(viewer.GetModel(), a);
    // The model lives until the host goes and the viewer ends with this function, so the viewer is
    // taken off first.
    a->RemoveViewer(&viewer);
}

TEST_F(ModelTypes, Recognisers) {
    Register("lua.a");
    Run("g = MODEL.lua.a.GET; t = {}; s = MODEL.lua.a.SET");
    EXPECT_EQ(types_->AsModelSet(Global("g")), nullptr);
    EXPECT_EQ(types_->AsModelSet(Global("t")), nullptr);
    // A light userdata is a bare pointer with no class behind it. It must be turned down without
    // being read as one of the binding's objects.
    EXPECT_EQ(types_->AsModelSet(LuaObject(LuaStackSlot::PushLightUserdata(L, this))), nullptr);
    // The pushed pointer is still on the Lua stack and is dropped here.
    LuaSetTop(L, 0);
    EXPECT_NE(types_->AsModelSet(Global("s")), nullptr);
    EXPECT_EQ(types_->AsModelGet(Global("s")), nullptr);
    // An access object is not a descriptor, though getDescriptor() can make one from it.
    EXPECT_EQ(types_->DescriptorOf(Global("g")), nullptr);
    EXPECT_EQ(types_->DescriptorOf(Global("MODEL")), nullptr);
}

TEST_F(ModelTypes, CallbackArgs) {
    // The metatable answers for missing keys with the key and "!", which shows whether a read
    // through the argument object respects metamethods.
    Run("inner = {x = 1}; wrapped = setmetatable({}, {__index = function(t, k) return k .. '!' end})");
    LuaObject arg = types_->GetCallbackArgClass()->NewCallbackArg(Global("wrapped"));
    arg.Push();
    // Setting the field pops the pushed value, so the stack is level again.
    LuaSetField(L, LUA_GLOBALS_INDEX, "arg");
    // Built over an empty object, this argument has no table behind it.
    LuaObject none = types_->GetCallbackArgClass()->NewCallbackArg(LuaObject());
    none.Push();
    LuaSetField(L, LUA_GLOBALS_INDEX, "none");
    // Reads and writes pass through to the wrapped table: arg.name gives "name!" by way of
    // __index, and arg.y = 3 is stored in the table itself, where rawget finds it. With no table
    // behind it a write is lost, a read gives nil and the text is empty.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"return arg.name", "name!"},
        {"return tostring(arg)", "Callback Arg"},
        {"arg.y = 3; return rawget(wrapped, 'y'), arg.y", "3,3"},
        {"return tostring(none)", ""},
        {"none.y = 3; return none.y", "nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Run(c.source), c.expected);
    }
    LuaObject plainArg = types_->GetCallbackArgClass()->NewCallbackArg(Global("inner"));
    plainArg.Push();
    LuaSetField(L, LUA_GLOBALS_INDEX, "plainArg");
    // A plain table without a metatable gives its own members, and nil for a missing one.
    EXPECT_EQ(Run("return plainArg.x, plainArg.absent"), "1,nil");
}

TEST_F(ModelTypes, ObjectsOfEveryClassFinalizeAfterTheHostIsGone) {
    Register("lua.a");
    // Registration, access, persistent and descriptor objects are all held by one global, so none
    // is collected before the state closes.
    Run("keep = {MODEL.lua.a.SET, MODEL.lua.a.GET, MODEL.lua.SETPERSISTENT, INT_MODEL(1), "
        "CSTRING_MODEL('text'), MODELLIST_MODEL({}), CALL_MODEL(function() end, 'int')}");
    LuaObject arg = types_->GetCallbackArgClass()->NewCallbackArg(Global("keep"));
    arg.Push();
    LuaSetField(L, LUA_GLOBALS_INDEX, "arg");
    // The local arg lives longer than the state, so it must let go of its value before Shutdown();
    // its destructor would otherwise work on a closed state.
    arg.Detach();
    // The state's closing runs every finalizer; the sanitizer build checks
    // that none of them reaches the bindings.
    Shutdown();
    // Nothing is left to compare: arriving here is the result.
    SUCCEED();
}

}  // namespace lua_model_types_test
