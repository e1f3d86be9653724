/*
 * Checks how a namespace stores, finds, creates and resolves named objects. Each test starts from
 * a fresh global namespace wired to a fake screen and a fake environment that makes objects on
 * demand and logs their names in a list owned by the fixture. Lookups go by atom: own children are
 * searched first, and FindChild may then ask the hook or the environment. ResolveValue also
 * consults scope frames, parent namespaces and the screen. Reference counts matter throughout,
 * because AddChild takes over the caller's reference while SetProperty adds one of its own.
 */
#include "basic/atom_table.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/scope_frame.h"
#include "ui/description/ui_atoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kvui_namespace_test {
namespace {

// Names go through the same global table that the namespace uses, so equal names give equal
// numbers and the results can be compared directly with GetNameAtom.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// The new variable carries one reference. Passing it to AddChild hands that reference over; a
// variable that is never added must be released by the test.
VALUE_OBJECT* NewVariable(const char* name, int32_t value) {
    VALUE_OBJECT* variable = new VALUE_OBJECT();
    variable->SetName(name);
    variable->GetValue().SetInt(value);
    return variable;
}

// Makes a variable for the names that begin with "made_"; with `reentrant`
// set it asks that namespace for another child while it makes one.
class FAKE_ENVIRONMENT : public NAMESPACE_ENVIRONMENT {
public:
    explicit FAKE_ENVIRONMENT(std::vector<std::string>* made) : made_(made) {}
    // The name is logged before the nested lookup, so the list shows the order in which creations
    // began. Any name without the prefix yields null and leaves no entry. The returned object is
    // unnamed; giving it its name is left to the namespace.
    DYNAMIC_OBJECT* CreateObject(const char* name) override {
        if (std::string(name).compare(0, 5, "made_") != 0) return nullptr;
        made_->push_back(name);
        if (reentrant != nullptr) nested = reentrant->FindChild(Atom("made_inner"), true);
        return new VALUE_OBJECT();
    }
    // Child environments write to the same list, so an object made at a nested level would show up
    // there too.
    std::unique_ptr<NAMESPACE_ENVIRONMENT> CreateChildEnvironment(KVUI_NAMESPACE& /*child*/) override {
        return std::make_unique<FAKE_ENVIRONMENT>(made_);
    }
    int32_t CallFunction(uint32_t /*name*/, CALL_ARGS& /*frame*/) override { return DYNAMIC_OBJECT::NO_SUCH_METHOD; }

    KVUI_NAMESPACE* reentrant = nullptr;
    DYNAMIC_OBJECT* nested = nullptr;

private:
    // Borrowed from the fixture, which must outlive every environment that holds it.
    std::vector<std::string>* made_;
};

// Both pointers are borrowed: the fake takes no references, so a test that sets one must keep the
// object alive or reset the pointer.
class FAKE_SCREEN : public NAMESPACE_OWNER {
public:
    KVUI_NAMESPACE* GetGlobalNamespace() override { return global; }
    DYNAMIC_OBJECT* GetCurrentState() override { return state; }
    KVUI_NAMESPACE* global = nullptr;
    DYNAMIC_OBJECT* state = nullptr;
};

// Answers one name with a value and another with an object.
class VALUE_FRAME : public SCOPE_FRAME {
public:
    // Constructing a frame puts it in force and destroying it takes it out again, so the tests
    // limit its effect with a block. The object is borrowed and stays the caller's to release.
    VALUE_FRAME(uint32_t valueName, int32_t value, uint32_t objectName, DYNAMIC_OBJECT* object)
        : valueName_(valueName), value_(value), objectName_(objectName), object_(object) {}
    DYNAMIC_OBJECT* ResolveName(uint32_t atom) override { return atom == objectName_ ? object_ : nullptr; }
    bool GetValue(uint32_t atom, VARIANT& out) override {
        if (atom != valueName_) return false;
        out.SetInt(value_);
        return true;
    }

private:
    uint32_t valueName_;
    int32_t value_;
    uint32_t objectName_;
    DYNAMIC_OBJECT* object_;
};

class KvuiNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen_.global = global_;
        global_->SetEnvironment(std::make_unique<FAKE_ENVIRONMENT>(&made_));
    }
    // Releasing here, before the members are destroyed, means that the screen and the list are
    // still there while the namespace and its environment go away.
    void TearDown() override { global_->Release(); }

    // The int a name resolves to in the namespace, or -1 when unresolved
    // and -2 when it resolved to something else.
    static int32_t ResolvedInt(KVUI_NAMESPACE& scope, uint32_t atom, KVUI_NAMESPACE::RESOLVE_OPTIONS* options) {
        // A frame can answer with a plain int, while a child arrives as a VALUE_OBJECT that has to
        // be opened to reach its int. Both end up as the same number, so callers can compare them
        // without caring about the source. The cell is cleared on every path to let go of an
        // object it may hold.
        VARIANT cell;
        int32_t answer = -1;
        if (scope.ResolveValue(atom, cell, options)) {
            answer = -2;
            if (cell.GetType() == VT_INT) answer = cell.GetInt();
            if (cell.GetType() == VT_OBJECT) {
                VALUE_OBJECT* variable = dynamic_cast<VALUE_OBJECT*>(cell.GetObject());
                if (variable != nullptr && variable->GetValue().GetType() == VT_INT) answer = variable->GetValue().GetInt();
            }
        }
        cell.Clear();
        return answer;
    }

    FAKE_SCREEN screen_;
    // Declared after screen_, whose address it is given. The link back from the screen is set only
    // in SetUp.
    KVUI_NAMESPACE* global_ = new KVUI_NAMESPACE(&screen_);
    std::vector<std::string> made_;
};

TEST_F(KvuiNamespaceTest, ChildrenStaySortedAndAnObjectIsAddedOnce) {
    // "alpha" appears twice on purpose: two different objects may share a name, and both stay,
    // which gives four children. Only adding the same object again is ignored.
    const char* names[] = {"zeta", "alpha", "mid", "alpha"};
    std::vector<VALUE_OBJECT*> added;
    for (const char* name : names) {
        added.push_back(NewVariable(name, int32_t(added.size())));
        global_->AddChild(added.back());
    }
    added[2]->AddRef();
    global_->AddChild(added[2]);   // the same object again: the extra reference goes
    EXPECT_EQ(added[2]->GetRefCount(), 1u);
    ASSERT_EQ(global_->GetChildCount(), 4);
    for (int32_t i = 1; i < global_->GetChildCount(); ++i) {
        // Less-or-equal rather than less, because the two "alpha" children carry the same atom.
        EXPECT_LE(global_->GetChild(i - 1)->GetNameAtom(), global_->GetChild(i)->GetNameAtom());
    }
    EXPECT_EQ(global_->FindChild(Atom("zeta"), false), added[0]);
    EXPECT_EQ(global_->FindChild(Atom("mid"), false), added[2]);
    // Which of the two same-named children is found is left open, so either one passes.
    const DYNAMIC_OBJECT* alpha = global_->FindChild(Atom("alpha"), false);
    EXPECT_TRUE(alpha == added[1] || alpha == added[3]);
    // Atom 0 finds nothing, and even with creation allowed the environment is not asked.
    EXPECT_EQ(global_->FindChild(0, true), nullptr);
    EXPECT_TRUE(made_.empty());
}

// The walk over the children goes in the namespace's order and keeps the
// children it started with, whatever happens to the namespace meanwhile.
TEST_F(KvuiNamespaceTest, TheChildWalkFollowsTheNamespacesOrderAndHoldsItsChildren) {
    VALUE_OBJECT* removed = nullptr;
    for (const char* name : {"zeta", "alpha", "mid"}) {
        VALUE_OBJECT* variable = NewVariable(name, 0);
        if (std::string(name) == "mid") removed = variable;
        global_->AddChild(variable);
    }
    std::unique_ptr<MEMBER_ITERATOR> walk(global_->CreateIterator());
    ASSERT_NE(walk, nullptr);
    // The namespace gives up its reference to "mid" here, so from now on the walk is what keeps
    // the object alive. "late" is added after the walk began and must not appear in it.
    EXPECT_TRUE(global_->RemoveChild(removed));
    global_->AddChild(NewVariable("late", 0));

    std::vector<uint32_t> keys;
    std::vector<DYNAMIC_OBJECT*> values;
    // HasItem answers for the first item; Next moves on and tells whether there is another, so an
    // empty walk would skip the body.
    for (bool more = walk->HasItem(); more; more = walk->Next()) {
        uint32_t atom = 0;
        walk->Key(atom);
        keys.push_back(atom);
        VARIANT value;
        walk->Current(value);
        EXPECT_EQ(value.GetType(), VT_OBJECT);
        values.push_back(value.GetObject());
        EXPECT_EQ(value.GetObject()->GetNameAtom(), atom);
        value.Clear();
    }
    // The order is by atom number, not by spelling, and the numbers depend on when each name was
    // interned. The expected list is therefore sorted here instead of written out.
    std::vector<uint32_t> expected = {Atom("zeta"), Atom("alpha"), Atom("mid")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected) << "sorted as the children, without the late one";
    EXPECT_NE(std::find(values.begin(), values.end(), removed), values.end()) << "the removed child is still held";
    // Past the end: no key, a nil value.
    uint32_t atom = 7;
    walk->Key(atom);
    EXPECT_EQ(atom, 0u);
    VARIANT past;
    walk->Current(past);
    EXPECT_EQ(past.GetType(), VT_NIL);
    EXPECT_FALSE(walk->Next());
}

TEST_F(KvuiNamespaceTest, MissingChildrenComeFromTheEnvironmentButReservedWordsNever) {
    const uint32_t reserved[] = {ATOM_UI_LAYER, ATOM_UI_SELF, ATOM_UI_GLOBAL, ATOM_UI_LUA, 740};
    // Creation is allowed in these lookups, yet the empty list checked below shows that the
    // environment was never asked.
    for (uint32_t atom : reserved) EXPECT_EQ(global_->FindChild(atom, true), nullptr) << atom;
    EXPECT_EQ(global_->FindChild(Atom("made_fresh"), false), nullptr);
    EXPECT_TRUE(made_.empty());
    DYNAMIC_OBJECT* fresh = global_->FindChild(Atom("made_fresh"), true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetNameAtom(), Atom("made_fresh"));
    // The second lookup finds the stored child, so the list keeps a single entry and the count
    // stays 1.
    EXPECT_EQ(global_->FindChild(Atom("made_fresh"), true), fresh);
    EXPECT_EQ(made_, std::vector<std::string>{"made_fresh"});
    EXPECT_EQ(global_->GetChildCount(), 1);
}

TEST_F(KvuiNamespaceTest, AnEnvironmentCreatingFromInsideGetsNoChild) {
    auto environment = std::make_unique<FAKE_ENVIRONMENT>(&made_);
    // The raw pointer stays usable after the move because the namespace then owns the environment.
    FAKE_ENVIRONMENT* fake = environment.get();
    fake->reentrant = global_;
    global_->SetEnvironment(std::move(environment));
    // CreateChild calls the environment, which asks the same namespace for "made_inner" before it
    // returns. That inner lookup must give null without entering the environment again, so only
    // "made_outer" is logged, and the outer creation still succeeds.
    EXPECT_NE(global_->CreateChild("made_outer", 0), nullptr);
    EXPECT_EQ(fake->nested, nullptr);
    EXPECT_EQ(made_, std::vector<std::string>{"made_outer"});
    EXPECT_NE(global_->FindChild(Atom("made_outer"), false), nullptr);
}

// Finds one name through its hook.
class HOOKED_NAMESPACE : public KVUI_NAMESPACE {
public:
    HOOKED_NAMESPACE(uint32_t name, DYNAMIC_OBJECT* found) : KVUI_NAMESPACE(nullptr), name_(name), found_(found) {}

protected:
    // The found object is borrowed and is not a child, so the hook can answer for a name that the
    // child list does not contain.
    DYNAMIC_OBJECT* FindHook(uint32_t atom) override { return atom == name_ ? found_ : nullptr; }

private:
    uint32_t name_;
    DYNAMIC_OBJECT* found_;
};

TEST_F(KvuiNamespaceTest, OwnChildrenAreFoundWithoutTheHookOrTheEnvironment) {
    VALUE_OBJECT* hooked = NewVariable("own_hooked", 0);
    HOOKED_NAMESPACE* space = new HOOKED_NAMESPACE(Atom("own_hooked"), hooked);
    space->SetEnvironment(std::make_unique<FAKE_ENVIRONMENT>(&made_));
    // A name between two children's, so that a search that lands next to
    // it must not take the neighbour.
    const uint32_t first = Atom("own_first");
    const uint32_t gap = Atom("own_gap");
    const uint32_t last = Atom("own_last");
    // The gap case means something only if the atoms really rise in this order, so the test stops
    // here if they do not.
    ASSERT_LT(first, gap);
    ASSERT_LT(gap, last);
    VALUE_OBJECT* children[] = {NewVariable("own_last", 3), NewVariable("own_first", 1), NewVariable("own_mid", 2)};
    for (VALUE_OBJECT* child : children) space->AddChild(child);
    const struct {
        uint32_t name;
        const DYNAMIC_OBJECT* found;
    } cases[] = {
        {first, children[1]}, {Atom("own_mid"), children[2]}, {last, children[0]}, {gap, nullptr},
        {Atom("own_hooked"), nullptr}, {Atom("made_never"), nullptr}, {0, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(space->FindOwnChild(c.name), c.found) << c.name;
    EXPECT_TRUE(made_.empty()) << "nothing is made";
    EXPECT_EQ(space->GetChildCount(), 3);
    EXPECT_EQ(space->FindChild(Atom("own_hooked"), false), hooked) << "only FindChild asks the hook";
    space->Release();
    // The hooked object was never added as a child, so the test still owns its reference.
    hooked->Release();
}

TEST_F(KvuiNamespaceTest, NestedNamespacesCarryTheirPath) {
    KVUI_NAMESPACE* outer = new KVUI_NAMESPACE(*global_, Atom("menu"));
    global_->AddChild(outer);
    KVUI_NAMESPACE* inner = new KVUI_NAMESPACE(*outer, Atom("page"));
    outer->AddChild(inner);
    // The global namespace has a name of its own, but it is left out of nested paths: the result
    // is "menu.page", not "global.menu.page".
    EXPECT_STREQ(global_->GetPathName().GetText(), "global");
    EXPECT_STREQ(inner->GetPathName().GetText(), "menu.page");
    EXPECT_EQ(inner->GetOwner(), &screen_);
    EXPECT_NE(inner->GetEnvironment(), nullptr);
    VARIANT text;
    ASSERT_TRUE(inner->GetProperty(ATOM_UI_NAMESPACE, text));
    EXPECT_STREQ(text.GetText(), "menu.page");
    text.Clear();
}

TEST_F(KvuiNamespaceTest, NamesResolveInOrder) {
    KVUI_NAMESPACE* nested = new KVUI_NAMESPACE(*global_, Atom("sub"));
    global_->AddChild(nested);
    global_->AddChild(NewVariable("shared", 1));
    nested->AddChild(NewVariable("shared", 2));
    global_->AddChild(NewVariable("upper_only", 3));
    VALUE_OBJECT* framed = NewVariable("framed_object", 7);

    KVUI_NAMESPACE::RESOLVE_OPTIONS local;
    local.searchParent = false;
    local.create = false;
    // The nested "shared" with 2 hides the global one with 1. "upper_only" is reached through the
    // parent as 3, and is unresolved once the parent search is off.
    EXPECT_EQ(ResolvedInt(*nested, Atom("shared"), nullptr), 2);
    EXPECT_EQ(ResolvedInt(*nested, Atom("upper_only"), nullptr), 3);
    EXPECT_EQ(ResolvedInt(*nested, Atom("upper_only"), &local), -1);
    {
        // Frames come before children, so 9 wins over 2. They also answer when the parent search
        // is off, which is why "upper_only" now gives 7. With two frames in force the newer one is
        // asked first and gives 10.
        VALUE_FRAME frame(Atom("shared"), 9, Atom("upper_only"), framed);
        EXPECT_EQ(ResolvedInt(*nested, Atom("shared"), nullptr), 9);
        EXPECT_EQ(ResolvedInt(*nested, Atom("upper_only"), &local), 7);
        VALUE_FRAME newer(Atom("shared"), 10, 0, nullptr);
        EXPECT_EQ(ResolvedInt(*nested, Atom("shared"), nullptr), 10);
        EXPECT_EQ(SCOPE_FRAME::GetFrameCount(), 2);
    }
    EXPECT_EQ(SCOPE_FRAME::GetFrameCount(), 0);
    EXPECT_EQ(ResolvedInt(*nested, Atom("shared"), nullptr), 2);

    const uint32_t contextual[] = {ATOM_UI_LAYER, ATOM_UI_PARENT, ATOM_UI_SUBLAYER, ATOM_UI_SELF, ATOM_UI_OWNER};
    for (uint32_t atom : contextual) {
        // Fresh options for each atom, since the lookup writes the contextual flag and an earlier
        // true would hide a miss.
        KVUI_NAMESPACE::RESOLVE_OPTIONS options;
        EXPECT_EQ(ResolvedInt(*nested, atom, &options), -1) << atom;
        EXPECT_TRUE(options.contextual) << atom;
    }

    struct OBJECT_CASE {
        uint32_t atom;
        DYNAMIC_OBJECT* expected;
    };
    DYNAMIC_OBJECT state(6);
    screen_.state = &state;
    const OBJECT_CASE objects[] = {
        {ATOM_UI_GLOBAL, global_}, {ATOM_UI_OUTER, global_}, {ATOM_UI_INNER, nested}, {ATOM_UI_CURRENT_STATE, &state}};
    for (const OBJECT_CASE& c : objects) {
        VARIANT cell;
        ASSERT_TRUE(nested->ResolveValue(c.atom, cell, nullptr)) << c.atom;
        EXPECT_EQ(cell.GetType(), VT_OBJECT) << c.atom;
        EXPECT_EQ(cell.GetObject(), c.expected) << c.atom;
        cell.Clear();
    }
    // The state lives on this test's stack, so the screen must forget it before the function ends.
    screen_.state = nullptr;
    framed->Release();
}

TEST_F(KvuiNamespaceTest, SettingANameChangesAVariableOrAddsAnObject) {
    VALUE_OBJECT* count = NewVariable("count", 1);
    global_->AddChild(count);
    VARIANT value;
    value.SetInt(5);
    EXPECT_TRUE(global_->SetProperty(Atom("count"), value));
    EXPECT_EQ(count->GetValue().GetInt(), 5);
    // A plain value can change an existing variable but cannot create one, so an unknown name is
    // refused and no child appears.
    EXPECT_FALSE(global_->SetProperty(Atom("no_such_name"), value));
    EXPECT_EQ(global_->FindChild(Atom("no_such_name"), false), nullptr);

    VALUE_OBJECT* other = NewVariable("whatever", 8);
    value.SetObject(other);
    EXPECT_FALSE(global_->SetProperty(Atom("count"), value));   // a variable does not take a variable
    EXPECT_EQ(count->GetValue().GetInt(), 5);
    // An object under a free name is added as a child and takes that name, so "whatever" becomes
    // "renamed".
    EXPECT_TRUE(global_->SetProperty(Atom("renamed"), value));
    EXPECT_EQ(global_->FindChild(Atom("renamed"), false), other);
    EXPECT_EQ(other->GetNameAtom(), Atom("renamed"));
    // Three references exist at this point: the test's, the variant's and the namespace's.
    // Clearing and releasing drop the first two.
    value.Clear();
    other->Release();
    EXPECT_EQ(other->GetRefCount(), 1u);   // the namespace's
}

}  // namespace
}  // namespace kvui_namespace_test
