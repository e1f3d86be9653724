// Object lookup in namespaces: Resolve through frames, context names,
// children and the parent; dotted object paths; the SELF and argument
// frames.
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "ui/description/argument_frame.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/scope_frame.h"
#include "ui/description/self_frame.h"
#include "ui/description/ui_atoms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace namespace_resolve_test {
namespace {

// Interning adds the name to the global table, so a test that needs a name to be unknown there
// must not pass it through here.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// Makes a plain object for every name beginning with "made_".
class MAKING_ENVIRONMENT : public NAMESPACE_ENVIRONMENT {
public:
    // A null result means that this environment makes nothing of that name. With create set, only
    // a name such as "made_a" can yield a new object, so the other names in these tests resolve to
    // what the fixture added or to null.
    DYNAMIC_OBJECT* CreateObject(const char* name) override {
        return std::strncmp(name, "made_", 5) == 0 ? new VALUE_OBJECT() : nullptr;
    }
    std::unique_ptr<NAMESPACE_ENVIRONMENT> CreateChildEnvironment(KVUI_NAMESPACE&) override { return nullptr; }
    int32_t CallFunction(uint32_t, CALL_ARGS&) override { return DYNAMIC_OBJECT::NO_SUCH_METHOD; }
};

class OWNER : public NAMESPACE_OWNER {
public:
    KVUI_NAMESPACE* GetGlobalNamespace() override { return global; }
    DYNAMIC_OBJECT* GetCurrentState() override { return state; }
    KVUI_NAMESPACE* global = nullptr;
    DYNAMIC_OBJECT* state = nullptr;
};

class NamespaceResolveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The namespace was constructed with a pointer to the owner, and the owner learns of the
        // namespace only here, which closes the circle before any lookup runs.
        owner_.global = global_;
        global_->SetEnvironment(std::make_unique<MAKING_ENVIRONMENT>());
        screen_ = Add(*global_, "screen", new VALUE_OBJECT());
        inner_ = new KVUI_NAMESPACE(*global_, Atom("inner"));
        inner_->SetNameAtom(Atom("inner"));
        // This gives the tree global(screen, inner(leaf), a_state), on which the expected results
        // of the lookups rest.
        global_->AddChild(inner_);
        leaf_ = Add(*inner_, "leaf", new VALUE_OBJECT());
        state_ = Add(*global_, "a_state", new VALUE_OBJECT());
        owner_.state = state_;
    }
    void TearDown() override { global_->Release(); }

    // The name is set before AddChild, so the object already carries it when the namespace takes
    // it in.
    static DYNAMIC_OBJECT* Add(KVUI_NAMESPACE& space, const char* name, DYNAMIC_OBJECT* object) {
        object->SetName(name);
        space.AddChild(object);
        return object;
    }

    // Declared before global_, whose initializer takes its address, so the owner is constructed
    // first and destroyed last.
    OWNER owner_;
    KVUI_NAMESPACE* global_ = new KVUI_NAMESPACE(&owner_);
    KVUI_NAMESPACE* inner_ = nullptr;
    DYNAMIC_OBJECT* screen_ = nullptr;
    DYNAMIC_OBJECT* leaf_ = nullptr;
    DYNAMIC_OBJECT* state_ = nullptr;
};

TEST_F(NamespaceResolveTest, ResolveWalksFramesContextNamesChildrenAndParent) {
    VALUE_OBJECT self;
    self.AddRef();   // lives on the stack; never deleted by a release
    struct CASE {
        const char* label;
        KVUI_NAMESPACE* space;
        uint32_t atom;
        bool create;
        bool inSelfFrame;
        DYNAMIC_OBJECT* expected;
        bool contextual;
    };
    // Lookup goes up, not down: "screen" asked of inner is found in the parent, while "leaf" asked
    // of the global namespace gives null although inner has it. SELF and LAYER without a frame
    // give null even with create set, and only these two rows report the name as contextual.
    const CASE cases[] = {
        {"no atom", global_, 0, true, false, nullptr, false},
        {"global from a nested namespace", inner_, ATOM_UI_GLOBAL, false, false, global_, false},
        {"SELF outside frames", global_, ATOM_UI_SELF, true, false, nullptr, true},
        {"LAYER outside frames", global_, ATOM_UI_LAYER, true, false, nullptr, true},
        {"SELF in a frame", global_, ATOM_UI_SELF, true, true, &self, false},
        {"screen in a SELF frame", global_, Atom("screen"), false, true, screen_, false},
        {"CurrentState", global_, ATOM_UI_CURRENT_STATE, false, false, state_, false},
        {"a child of the parent", inner_, Atom("screen"), false, false, screen_, false},
        {"a child of a nested namespace is not global", global_, Atom("leaf"), false, false, nullptr, false},
        {"unknown, not created", global_, Atom("made_a"), false, false, nullptr, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        // The frame counts for as long as the object lives, so it ends with each pass and the next
        // case starts without it.
        std::unique_ptr<SELF_FRAME> frame(c.inSelfFrame ? new SELF_FRAME(&self) : nullptr);
        bool contextual = false;
        EXPECT_EQ(c.space->Resolve(c.atom, c.create, &contextual), c.expected);
        EXPECT_EQ(contextual, c.contextual);
    }
    // The table above has already shown "made_a" to be unknown without create. Here the first call
    // makes it, and the second, without create, must find the same object, so a created object
    // stays in the namespace.
    DYNAMIC_OBJECT* made = global_->Resolve(Atom("made_a"), true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(global_->Resolve(Atom("made_a"), false), made);
}

TEST_F(NamespaceResolveTest, DottedPathsNeedEveryPart) {
    // An empty part fails the whole path: "inner..leaf" splits into inner, an empty part and leaf,
    // and gives null although inner has a leaf. "screen.leaf" fails because leaf is not looked up
    // beyond the object named before the dot.
    const struct {
        const char* path;
        bool create;
        DYNAMIC_OBJECT* expected;
    } cases[] = {
        {"inner.leaf", false, leaf_},
        {"inner", false, inner_},
        {"inner..leaf", false, nullptr},
        {"inner.", false, nullptr},
        {".leaf", false, nullptr},
        {"", true, nullptr},
        {"inner.missing_part", false, nullptr},
        {"screen.leaf", false, nullptr},
        {"not_an_atom_yet.x", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(global_->ResolvePath(c.path, int32_t(std::strlen(c.path)), c.create), c.expected);
    }
    // A first part that is no atom becomes a child only when alone.
    const char* fresh = "made_path_child";
    // The creation below is meant to start from a name with no atom, for which Find gives 0.
    // Interning this name anywhere earlier in the process would defeat the check.
    ASSERT_EQ(GetGlobalAtomTable()->Find(fresh), 0u);
    EXPECT_EQ(global_->ResolvePath(fresh, int32_t(std::strlen(fresh)), false), nullptr);
    DYNAMIC_OBJECT* made = global_->ResolvePath(fresh, int32_t(std::strlen(fresh)), true);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), fresh);
}

TEST_F(NamespaceResolveTest, FramesLeaveInAnyOrderAndTheArgumentFrameAnswersItsIds) {
    VALUE_OBJECT first;
    VALUE_OBJECT second;
    first.AddRef();
    second.AddRef();
    // Held by pointers, not as plain locals, so that the frames can end in an order that nested
    // scopes would not allow.
    auto older = std::make_unique<SELF_FRAME>(&first);
    auto arguments = std::make_unique<ARGUMENT_FRAME>();
    VARIANT argument;
    argument.SetInt(42);
    arguments->SetArgument(argument);
    // The local is emptied before any lookup, so the 42 read below has to come from the frame.
    argument.Clear();
    auto newer = std::make_unique<SELF_FRAME>(&second);
    // The newest SELF frame wins; once it is gone, the older one answers again.
    EXPECT_EQ(ResolveInScopeFrames(&owner_, ATOM_UI_SELF), &second);

    newer.reset();
    EXPECT_EQ(ResolveInScopeFrames(&owner_, ATOM_UI_SELF), &first);
    VARIANT cell;
    ASSERT_TRUE(ResolveValueInScopeFrames(&owner_, ATOM_UI_ARGUMENT, cell));
    EXPECT_EQ(cell.GetType(), VT_INT);
    EXPECT_EQ(cell.GetInt(), 42);
    // A marker value: the lookup of ATOM_UI_LIST succeeds yet must write nothing to the cell,
    // which a fresh empty cell could not show.
    cell.SetString("untouched");
    ASSERT_TRUE(ResolveValueInScopeFrames(&owner_, ATOM_UI_LIST, cell));
    EXPECT_STREQ(cell.GetText(), "untouched");
    cell.Clear();

    older.reset();   // out of creation order
    EXPECT_EQ(ResolveInScopeFrames(&owner_, ATOM_UI_SELF), nullptr);
    ASSERT_TRUE(ResolveValueInScopeFrames(&owner_, ATOM_UI_ARGUMENT, cell));
    cell.Clear();
    arguments.reset();
    // All three frames have left by now. One still registered would also answer lookups in later
    // tests.
    EXPECT_EQ(SCOPE_FRAME::GetFrameCount(), 0);
}

}  // namespace
}  // namespace namespace_resolve_test
