/*
 * Checks a script object that stores values under atoms: reading and writing members, removing
 * them through a script call, iterating, and assigning with a hook. Arguments and results travel
 * over a shared value stack, where a call's results take the place of its arguments. Each test
 * starts with a fresh object holding two members, and most expectations compare values as
 * described text. The member count is read back to confirm that nothing was added or lost unseen.
 */
#include "basic/property_object.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "tests/basic/script_object_fakes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace script_fakes;

namespace {

class PropertyObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        x = GetGlobalAtomTable()->Intern("x", true);
        y = GetGlobalAtomTable()->Intern("y", true);
        z = GetGlobalAtomTable()->Intern("z", true);
        // Each SetUp creates an object that TearDown has to release. A test that rebuilds the
        // fixture midway must call both, in that order.
        object = new PROPERTY_OBJECT();
        Set(x, "X");
        Set(y, "Y");
    }
    void TearDown() override { object->Release(); }

    void Set(uint32_t member, const char* text) {
        VARIANT value;
        value.SetString(text);
        EXPECT_TRUE(object->SetProperty(member, value));
        // The local value is cleared at once, so a later read succeeds only if the object keeps
        // the text independently of it.
        value.Clear();
    }
    std::string Get(uint32_t member) {
        VARIANT value;
        // A read of a missing member leaves the output untouched, so this text comes back and
        // marks the absence.
        value.SetString("absent");
        object->GetProperty(member, value);
        const std::string text = Describe(value);
        value.Clear();
        return text;
    }

    uint32_t x = 0, y = 0, z = 0;
    PROPERTY_OBJECT* object = nullptr;
};

TEST_F(PropertyObjectTest, RemoveAnswersTheNamedValuesInTheArgumentsPlace) {
    for (const bool asAtoms : {false, true}) {
        const char* what = asAtoms ? "names as atoms" : "names as texts";
        // The first pass removed x, so the second needs a new object to start from the same state.
        TearDown();
        SetUp();
        const std::vector<ARG> args =
            asAtoms ? std::vector<ARG>{ARG::Atom(x), ARG::Atom(z)} : std::vector<ARG>{"x", "z"};
        VARIANT_ARRAY stack;
        // Lies below the arguments and must survive the call; it would show a result written too
        // low or a pop that took too much.
        stack.AddEmpty()->SetString("sentinel");
        for (const ARG& arg : args) arg.PushOn(stack);
        // The arguments begin at index 1, behind the sentinel, and there are 2 of them.
        CALL_ARGS frame{&stack, 1, 2, -1};
        const int32_t returned = object->CallMethod(ATOM_REMOVE, frame);
        // Trims the stack to the results: two arguments went in, and the two answers X and nil
        // remain in their slots.
        VARIANT_ARRAY::PopCallArgs(frame, returned);
        EXPECT_EQ(returned, 2) << what;
        EXPECT_EQ(Describe(stack), "sentinel,X,nil") << what;
        EXPECT_EQ(Get(x), "absent") << what;
        EXPECT_EQ(Get(y), "Y") << what;
        // Only x was there to remove; naming the absent z neither failed nor changed the count.
        EXPECT_EQ(Get(ATOM_META_LEN), "1") << what;
    }
}

// The integer 4 finds the member stored under the atom for 4. A fraction and nil name no member,
// yet each still gets a nil, so answers line up with arguments.
TEST_F(PropertyObjectTest, RemoveNamesNumbersByTheirAtomsAndOtherValuesByNothing) {
    Set(ATOM_TABLE::NumberToAtom(4), "four");
    VARIANT_ARRAY stack;
    stack.PushInt(4);
    stack.AddEmpty()->SetDouble(1.5);
    stack.AddEmpty();
    CALL_ARGS frame{&stack, 0, 3, -1};
    VARIANT_ARRAY::PopCallArgs(frame, object->CallMethod(ATOM_REMOVE, frame));
    EXPECT_EQ(Describe(stack), "four,nil,nil");
    // Three members before the call, one of them removed.
    EXPECT_EQ(Get(ATOM_META_LEN), "2");
    EXPECT_EQ(Call(object, ATOM_REMOVE, {}).returned, 0);
}

TEST_F(PropertyObjectTest, PropertiesAndCapabilities) {
    EXPECT_EQ(Get(ATOM_META_LEN), "2");
    EXPECT_EQ(Get(ATOM_PRIVATE_CONTAINER_TAG), "2");
    EXPECT_EQ(Get(z), "absent");
    VARIANT self;
    // The object hands out its own address as a raw pointer, which is compared with the instance
    // itself.
    ASSERT_TRUE(object->GetProperty(ATOM_PRIVATE_DICTIONARY_SELF, self));
    EXPECT_EQ(self.GetType(), VT_RAW_POINTER);
    EXPECT_EQ(reinterpret_cast<void*>(self.GetPayload()), object);
    self.Clear();

    struct Case {
        uint32_t member;
        uint32_t capability;
    };
    // A stored member answers 3 and an absent one 2, the built-in methods answer 6 and the length
    // 1. The answer for x therefore changes once the object is cleared.
    const Case cases[] = {
        {x, 3}, {z, 2}, {ATOM_REMOVE, 6}, {ATOM_CLEAR, 6}, {ATOM_META_LEN, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(object->QueryCapability(c.member), c.capability) << c.member;

    // A method the object does not offer answers -2, apart from the 0 of a call that succeeds
    // without results.
    EXPECT_EQ(Call(object, ATOM_APPEND, {1}).returned, -2);
    EXPECT_EQ(Call(object, ATOM_CLEAR, {}).returned, 0);
    EXPECT_EQ(Get(ATOM_META_LEN), "0");
    EXPECT_EQ(object->QueryCapability(x), 2u);
}

// The order follows the atoms' numbers, not the order of insertion: ATOM_VALUE is stored last and
// comes out first.
TEST_F(PropertyObjectTest, IterationRunsInAscendingAtomOrder) {
    Set(ATOM_TABLE::NumberToAtom(1), "number");
    Set(ATOM_VALUE, "value");
    std::unique_ptr<MEMBER_ITERATOR> iterator(object->CreateIterator());
    std::vector<uint32_t> keys;
    std::vector<std::string> values;
    VARIANT value;
    // HasItem is asked before the first step and Next afterwards, so an empty object would skip
    // the body.
    for (bool more = iterator->HasItem(); more; more = iterator->Next()) {
        uint32_t key = 0;
        iterator->Key(key);
        iterator->Current(value);
        keys.push_back(key);
        values.push_back(Describe(value));
    }
    value.Clear();
    ASSERT_EQ(keys.size(), 4u);
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]);
    EXPECT_EQ(keys[0], ATOM_VALUE);
    EXPECT_EQ(values[0], "value");
}

// Takes over assignments to one member.
class COUNTING_HOOK : public PROPERTY_SET_HOOK {
public:
    explicit COUNTING_HOOK(uint32_t handled) : handled_(handled) {}
    int32_t AssignEntry(uint32_t member, VARIANT&, const VARIANT& value) override {
        // Noted before the decision, so declined assignments are recorded too.
        seen.push_back(Describe(value));
        // 1 means the hook has dealt with the assignment and the object leaves the member alone; 0
        // lets the object assign it.
        return member == handled_ ? 1 : 0;
    }
    std::vector<std::string> seen;

private:
    uint32_t handled_;
};

// Yields fixed keys with text values.
class FIXED_ITERATOR : public MEMBER_ITERATOR {
public:
    FIXED_ITERATOR(std::vector<uint32_t> keys, std::vector<const char*> texts) : keys_(keys), texts_(texts) {}
    bool HasItem() override { return position_ < keys_.size(); }
    // Past the end the key is 0, the same value the object skips as no member.
    void Key(uint32_t& atom) override { atom = HasItem() ? keys_[position_] : 0; }
    void Current(VARIANT& out) override {
        if (HasItem()) {
            out.SetString(texts_[position_]);
        } else {
            out.SetNil();
        }
    }
    bool Next() override {
        ++position_;
        return HasItem();
    }

private:
    std::vector<uint32_t> keys_;
    std::vector<const char*> texts_;
    size_t position_ = 0;
};

TEST_F(PropertyObjectTest, SetPropAsksTheHookOnlyForExistingMembers) {
    COUNTING_HOOK hook(x);
    VARIANT value;
    value.SetString("new");
    object->SetProp(x, value, &hook);   // the hook handles x: the value stays
    object->SetProp(y, value, &hook);   // the hook declines: assigned
    object->SetProp(z, value, &hook);   // new: inserted without asking
    value.Clear();
    // Two entries, for x and y; inserting z did not ask the hook.
    EXPECT_EQ(hook.seen, (std::vector<std::string>{"new", "new"}));
    EXPECT_EQ(Get(x), "X");
    EXPECT_EQ(Get(y), "new");
    EXPECT_EQ(Get(z), "new");

    FIXED_ITERATOR items({0, x, ATOM_VALUE}, {"ignored", "fromX", "fromValue"});
    // Without a hook, existing members are simply overwritten, so x now changes.
    object->SetAll(&items, nullptr);
    EXPECT_EQ(Get(x), "fromX");
    EXPECT_EQ(Get(ATOM_VALUE), "fromValue");
    EXPECT_EQ(Get(ATOM_META_LEN), "4");   // key 0 was skipped
    // A null iterator is accepted and means there is nothing to assign.
    object->SetAll(nullptr, nullptr);
}

}  // namespace
