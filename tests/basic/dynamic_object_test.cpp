/*
 * Checks what script objects share through their base: reference counting, names kept as atoms,
 * the default answers to property and method requests, comparison, calls through a value stack,
 * and the smart reference that holds an object. Objects start with one reference, owned by the
 * creator, and are deleted by the Release that drops the last one. Most tests therefore end with a
 * Release, and several pass in a counter that the destructor raises, which shows both a missing
 * and a double deletion.
 */
#include "basic/dynamic_object.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/event_object.h"
#include "basic/property_object.h"
#include "tests/basic/script_object_fakes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace script_fakes;

namespace {

// Answers nothing but the base's defaults.
class BARE_OBJECT : public DYNAMIC_OBJECT {
public:
    // The counter is borrowed and must outlive the object; with nullptr deletions aren't counted.
    explicit BARE_OBJECT(int* deletions = nullptr, uint32_t kind = 6) : DYNAMIC_OBJECT(kind), deletions_(deletions) {}
    ~BARE_OBJECT() override {
        if (deletions_ != nullptr) ++*deletions_;
    }

private:
    int* deletions_;
};

TEST(DynamicObject, CountStartsAtOneAndTheLastReleaseDeletesOnce) {
    int deletions = 0;
    BARE_OBJECT* object = new BARE_OBJECT(&deletions, 5);
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(object->GetKind(), 5u);
    // The kind sits in the top four bits, so kind 5 gives 0x50000000.
    EXPECT_EQ(object->GetControlWord(), 5u << 28);   // the count is kept beside the control word
    object->AddRef();
    object->Release();
    EXPECT_EQ(deletions, 0);
    object->Release();
    EXPECT_EQ(deletions, 1);
}

TEST(DynamicObject, CountDoesNotWrapAt16384) {
    int deletions = 0;
    BARE_OBJECT* object = new BARE_OBJECT(&deletions);
    // 16384 is 2 to the 14th; 20000 extra references go past what a 14-bit field could count. The
    // control word's count bits must stay 0 throughout.
    for (int i = 0; i < 20000; ++i) object->AddRef();
    EXPECT_EQ(object->GetRefCount(), 20001u);
    EXPECT_EQ(object->GetControlWord() & DYNAMIC_OBJECT::REF_COUNT_MASK, 0u);
    for (int i = 0; i < 20000; ++i) object->Release();
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(object->GetRefCount(), 1u);
    object->Release();
    EXPECT_EQ(deletions, 1);
}

// A destructor that takes and gives back a reference must not delete the
// object a second time.
TEST(DynamicObject, ReferencesTakenWhileDyingDoNotDeleteTwice) {
    // Static, because a local class can't use the automatic variables of the function around it.
    static int deletions = 0;
    class SELF_REFERENCING : public DYNAMIC_OBJECT {
    public:
        SELF_REFERENCING() : DYNAMIC_OBJECT(6) {}
        ~SELF_REFERENCING() override {
            ++deletions;
            VARIANT self;
            // This takes the count up from zero and Clear brings it back down, while the
            // destructor is still running. If that second drop to zero deleted again, the
            // destructor would be entered twice.
            self.SetObject(this);
            self.Clear();
        }
    };
    (new SELF_REFERENCING())->Release();
    EXPECT_EQ(deletions, 1);
}

TEST(DynamicObject, NamesAreAtoms) {
    BARE_OBJECT* object = new BARE_OBJECT();
    EXPECT_STREQ(object->GetName(), "[Unnamed]");
    EXPECT_EQ(object->GetNameAtom(), 0u);

    object->SetName("dynamic_object_test_name");
    EXPECT_NE(object->GetNameAtom(), 0u);
    // Find looks the text up in the global table, so a match shows that SetName registered the
    // name there.
    EXPECT_EQ(object->GetNameAtom(), GetGlobalAtomTable()->Find("dynamic_object_test_name"));
    EXPECT_STREQ(object->GetName(), "dynamic_object_test_name");

    object->SetName("");
    EXPECT_EQ(object->GetNameAtom(), 0u);
    EXPECT_STREQ(object->GetName(), "[Unnamed]");
    object->SetName("x");
    object->SetName(nullptr);
    EXPECT_EQ(object->GetNameAtom(), 0u);

    static const char staticName[] = "dynamic_object_static_name";
    // The object keeps this pointer, so the text has to live at least as long as the name is in
    // use.
    object->SetStaticName(staticName);
    EXPECT_EQ(object->GetName(), staticName);   // the text itself, not a copy
    object->SetNameAtom(ATOM_VALUE);
    EXPECT_STREQ(object->GetName(), "value");
    object->Release();
}

TEST(DynamicObject, BaseAnswersNotHandled) {
    BARE_OBJECT* object = new BARE_OBJECT();
    VARIANT value;
    // A known value goes in, so that a failed GetProperty that still wrote to it would be noticed.
    value.SetInt(7);
    EXPECT_EQ(object->GetModel(), nullptr);
    EXPECT_FALSE(object->GetProperty(ATOM_VALUE, value));
    EXPECT_EQ(value.GetInt(), 7);   // left alone
    EXPECT_FALSE(object->SetProperty(ATOM_VALUE, value));
    EXPECT_EQ(Call(object, ATOM_META_CALL, {1}).returned, DYNAMIC_OBJECT::NO_SUCH_METHOD);
    EXPECT_EQ(object->CreateIterator(), nullptr);
    EXPECT_EQ(object->QueryCapability(ATOM_META_CALL), 32u);
    EXPECT_EQ(DYNAMIC_OBJECT::GetPointerProp(object, ATOM_PRIVATE_ARRAY_SELF), nullptr);
    EXPECT_EQ(DYNAMIC_OBJECT::GetContainerTag(object), 0);
    object->Release();
}

TEST(DynamicObject, ValueEqualsComparesWhichValuesOrIdentity) {
    struct Case {
        bool aHasWhich;
        int32_t a;
        bool bHasWhich;
        int32_t b;
        bool equal;
    };
    const Case cases[] = {
        {true, 4, true, 4, true},     // same "__WHICH" int
        {true, 4, true, 5, false},    // different ints
        {false, 0, false, 0, false},  // no member 27: two different objects
        {true, 4, false, 0, false},   // an int against an object
    };
    for (const Case& c : cases) {
        RECORDING_CALLABLE* a = new RECORDING_CALLABLE();
        RECORDING_CALLABLE* b = new RECORDING_CALLABLE();
        a->hasWhich = c.aHasWhich;
        a->which = c.a;
        b->hasWhich = c.bHasWhich;
        b->which = c.b;
        EXPECT_EQ(DYNAMIC_OBJECT::ValueEquals(a, b), c.equal) << c.a << " " << c.b;
        EXPECT_TRUE(DYNAMIC_OBJECT::ValueEquals(a, a));
        VARIANT asVariant;
        asVariant.SetObject(b);
        EXPECT_TRUE(DYNAMIC_OBJECT::ValueEqualsVariant(b, asVariant));
        asVariant.Clear();
        // Back at one reference each, so neither comparison has kept one, whichever way it was
        // decided.
        EXPECT_EQ(a->GetRefCount(), 1u);
        EXPECT_EQ(b->GetRefCount(), 1u);
        a->Release();
        b->Release();
    }
}

TEST(DynamicObject, InvokeLeavesAtMostTheWantedResults) {
    RECORDING_CALLABLE* callable = new RECORDING_CALLABLE();
    callable->action = [](CALL_ARGS& frame) {
        frame.stack->PushInt(42);
        return 1;
    };
    VARIANT_ARRAY stack;
    for (int32_t i = 1; i <= 3; ++i) stack.PushInt(i);
    // With 0 results wanted, the three arguments are consumed and the 42 that the callable pushed
    // is dropped, which leaves the stack empty.
    EXPECT_EQ(DYNAMIC_OBJECT::Invoke(callable, stack, 0), 1);
    EXPECT_EQ(stack.GetCount(), 0);
    ASSERT_EQ(callable->calls.size(), 1u);
    EXPECT_EQ(callable->calls[0], (std::vector<std::string>{"1", "2", "3"}));

    for (int32_t i = 1; i <= 3; ++i) stack.PushInt(i);
    // -1 keeps whatever the callable returned. The arguments are still removed, so 42 is alone on
    // the stack.
    EXPECT_EQ(DYNAMIC_OBJECT::Invoke(callable, stack, -1), 1);
    EXPECT_EQ(Describe(stack), "42");
    stack.Free();

    DYNAMIC_OBJECT::InvokeNoArgs(callable);
    ASSERT_EQ(callable->calls.size(), 3u);
    EXPECT_TRUE(callable->calls[2].empty());
    callable->Release();
}

TEST(DynamicObject, PrivateMembersRecogniseTheGenericObjects) {
    ARRAY_OBJECT* array = new ARRAY_OBJECT();
    PROPERTY_OBJECT* dictionary = new PROPERTY_OBJECT();
    EVENT_OBJECT* event = new EVENT_OBJECT(false);
    // The tag is 1 for an array, 2 for a dictionary and 0 for anything else tried here, including
    // the bare object above.
    EXPECT_EQ(DYNAMIC_OBJECT::GetContainerTag(array), 1);
    EXPECT_EQ(DYNAMIC_OBJECT::GetContainerTag(dictionary), 2);
    EXPECT_EQ(DYNAMIC_OBJECT::GetContainerTag(event), 0);
    // The answer is the object's own address and adds no reference; the counts of 1 checked below
    // depend on that.
    EXPECT_EQ(DYNAMIC_OBJECT::GetPointerProp(array, ATOM_PRIVATE_ARRAY_SELF), array);
    EXPECT_EQ(DYNAMIC_OBJECT::GetPointerProp(dictionary, ATOM_PRIVATE_DICTIONARY_SELF), dictionary);
    EXPECT_EQ(DYNAMIC_OBJECT::GetPointerProp(event, ATOM_PRIVATE_EVENT_SELF), event);
    EXPECT_EQ(DYNAMIC_OBJECT::GetPointerProp(array, ATOM_PRIVATE_DICTIONARY_SELF), nullptr);
    EXPECT_EQ(DYNAMIC_OBJECT::GetPointerProp(dictionary, ATOM_PRIVATE_ARRAY_SELF), nullptr);   // no such member
    // The casts give the braced list one element type; without them the three pointer types
    // wouldn't agree.
    for (DYNAMIC_OBJECT* object : {static_cast<DYNAMIC_OBJECT*>(array), static_cast<DYNAMIC_OBJECT*>(dictionary),
                                   static_cast<DYNAMIC_OBJECT*>(event)}) {
        EXPECT_EQ(object->GetKind(), 6u);
        EXPECT_EQ(object->GetRefCount(), 1u);
        object->Release();
    }
}

TEST(DynamicObjectRef, TakesTheNewReferenceBeforeReleasingTheOld) {
    int deletions = 0;
    BARE_OBJECT* a = new BARE_OBJECT(&deletions);
    BARE_OBJECT* b = new BARE_OBJECT(&deletions);
    {
        DYNAMIC_OBJECT_REF ref(a);
        a->Release();   // the reference keeps a alive
        EXPECT_EQ(a->GetRefCount(), 1u);
        ref.Assign(ref.Get());   // re-assigning the only holder must not delete it
        EXPECT_EQ(deletions, 0);
        DYNAMIC_OBJECT_REF copy(ref);
        EXPECT_EQ(a->GetRefCount(), 2u);
        // Moves ref from a to b. The copy is now the last holder of a, so clearing it on the next
        // step deletes a, while b has two holders until the block ends.
        ref.Assign(b);
        EXPECT_EQ(b->GetRefCount(), 2u);
        copy.Assign(nullptr);
        EXPECT_EQ(deletions, 1);
    }
    EXPECT_EQ(b->GetRefCount(), 1u);
    b->Release();
    EXPECT_EQ(deletions, 2);
}

}  // namespace
