/*
 * Checks how an ARRAY_OBJECT behaves as a script value: indexed properties, built-in methods,
 * iteration and appending from another container. Most tests start from a small array of texts and
 * compare its whole contents, rendered as one comma-separated string, after an operation. Method
 * calls pass through a VARIANT_ARRAY that holds the arguments, with a CALL_ARGS frame saying where
 * they start; after the call PopCallArgs leaves the results in their place. References are counted
 * by hand, so a test releases the arrays and objects it creates and clears the VARIANTs it fills.
 */
#include "basic/array_object.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/property_object.h"
#include "tests/basic/script_object_fakes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace script_fakes;

namespace {

// Property keys are atoms, so a plain position has to be turned into a number atom first. Negative
// positions survive the conversion and count from the end.
uint32_t Index(int32_t i) { return ATOM_TABLE::NumberToAtom(i); }

// An array of the given texts.
ARRAY_OBJECT* MakeArray(std::initializer_list<const char*> texts) {
    // The caller receives the creating reference and has to release it.
    ARRAY_OBJECT* array = new ARRAY_OBJECT();
    for (const char* text : texts) array->GetItems().AddEmpty()->SetString(text);
    return array;
}

std::string Contents(ARRAY_OBJECT* array) { return Describe(array->GetItems()); }

TEST(ArrayObject, IndexedPropertiesReadFromTheEndAndAppendOnlyAtTheCount) {
    ARRAY_OBJECT* array = MakeArray({"a", "b", "c"});
    VARIANT value;
    // With three items, -1 stands for 3 - 1 = 2, the last one.
    ASSERT_TRUE(array->GetProperty(Index(-1), value));
    EXPECT_EQ(Describe(value), "c");
    ASSERT_TRUE(array->GetProperty(Index(0), value));
    EXPECT_EQ(Describe(value), "a");
    // Readable positions run from -3 to 2. A read outside them returns false and must not touch
    // the output value.
    EXPECT_FALSE(array->GetProperty(Index(3), value));
    EXPECT_FALSE(array->GetProperty(Index(-4), value));
    EXPECT_EQ(Describe(value), "a");   // left alone

    struct Case {
        int32_t index;
        bool taken;
        // The whole array is compared, so a refused write that still changed something would show
        // up.
        const char* after;
    };
    const Case cases[] = {
        {3, true, "a,b,c,x"},    // the count appends
        {5, false, "a,b,c"},     // beyond is refused
        {1, true, "a,x,c"},      // inside replaces
        {-1, true, "a,b,x"},     // from the end
        {-4, false, "a,b,c"},
    };
    // The loop reuses the variable, so the first array has to go before it is overwritten.
    array->Release();
    for (const Case& c : cases) {
        array = MakeArray({"a", "b", "c"});
        VARIANT x;
        x.SetString("x");
        EXPECT_EQ(array->SetProperty(Index(c.index), x), c.taken) << c.index;
        EXPECT_EQ(Contents(array), c.after) << c.index;
        // The count can be read under this atom but not set.
        EXPECT_FALSE(array->SetProperty(ATOM_SIZE, x));
        x.Clear();
        array->Release();
    }
    value.Clear();
}

TEST(ArrayObject, CountTagAndSelf) {
    ARRAY_OBJECT* array = MakeArray({"a", "b", "c"});
    VARIANT value;
    for (uint32_t member : {ATOM_META_LEN, ATOM_SIZE}) {
        ASSERT_TRUE(array->GetProperty(member, value));
        EXPECT_EQ(Describe(value), "3");
    }
    ASSERT_TRUE(array->GetProperty(ATOM_PRIVATE_CONTAINER_TAG, value));
    EXPECT_EQ(Describe(value), "1");
    ASSERT_TRUE(array->GetProperty(ATOM_PRIVATE_ARRAY_SELF, value));
    EXPECT_EQ(value.GetType(), VT_RAW_POINTER);
    // The payload is the address of the array itself.
    EXPECT_EQ(reinterpret_cast<void*>(value.GetPayload()), array);
    // An array answers only to its own self atom; the dictionary one is refused, which tells the
    // two kinds of container apart.
    EXPECT_FALSE(array->GetProperty(ATOM_PRIVATE_DICTIONARY_SELF, value));
    EXPECT_EQ(array->QueryCapability(ATOM_APPEND), 32u);
    EXPECT_EQ(array->GetModel(), nullptr);
    value.Clear();
    array->Release();
}

TEST(ArrayObject, MethodsOnABC) {
    struct Case {
        const char* what;
        uint32_t member;
        std::vector<ARG> args;
        // The number of results the call leaves, or -2 when it is refused: an unknown member, or a
        // resize without a numeric size.
        int32_t returned;
        const char* results;
        const char* after;
    };
    // The second argument of getitem and remove is a count that defaults to one; for splice a
    // missing count means the rest, and nil means the rest for all three. Too large a count is
    // cut: getitem(-2, 5) starts at 3 - 2 = 1 and finds only two items. A text count acts as if it
    // were left out, but a text position makes the call do nothing. A position past the end is
    // pulled back to the count, so __splice(9, x) appends.
    const Case cases[] = {
        {"getitem(1)", ATOM_META_GETITEM, {1}, 1, "b", "a,b,c"},
        {"getitem(1, nil)", ATOM_META_GETITEM, {1, nullptr}, 2, "b,c", "a,b,c"},
        {"getitem(nil)", ATOM_META_GETITEM, {nullptr}, 0, "", "a,b,c"},
        {"getitem(-2, 5)", ATOM_META_GETITEM, {-2, 5}, 2, "b,c", "a,b,c"},
        {"getitem(0, text)", ATOM_META_GETITEM, {0, "t"}, 1, "a", "a,b,c"},
        {"getitem(text)", ATOM_META_GETITEM, {"t"}, 0, "", "a,b,c"},
        {"getitem()", ATOM_META_GETITEM, {}, 0, "", "a,b,c"},
        {"splice(1, 1, x, y)", ATOM_SPLICE, {1, 1, "x", "y"}, 1, "b", "a,x,y,c"},
        {"splice(1)", ATOM_SPLICE, {1}, 2, "b,c", "a"},
        {"splice(1, nil, x)", ATOM_SPLICE, {1, nullptr, "x"}, 2, "b,c", "a,x"},
        {"splice(1, text, x)", ATOM_SPLICE, {1, "t", "x"}, 2, "b,c", "a,x"},
        {"splice(-1, 0, x)", ATOM_SPLICE, {-1, 0, "x"}, 0, "", "a,b,x,c"},
        {"splice(text)", ATOM_SPLICE, {"t", 1}, 0, "", "a,b,c"},
        {"__splice(1, x)", ATOM_META_SPLICE, {1, "x"}, 1, "b", "a,x,c"},
        {"__splice(9, x)", ATOM_META_SPLICE, {9, "x"}, 0, "", "a,b,c,x"},
        {"__splice()", ATOM_META_SPLICE, {}, 0, "", "a,b,c"},
        {"append(x, y)", ATOM_APPEND, {"x", "y"}, 0, "", "a,b,c,x,y"},
        {"insert(nil, z)", ATOM_INSERT, {nullptr, "z"}, 0, "", "a,b,c,z"},
        {"insert(0, z)", ATOM_INSERT, {0, "z"}, 0, "", "z,a,b,c"},
        {"insert(text, z)", ATOM_INSERT, {"t", "z"}, 0, "", "a,b,c"},
        {"insert()", ATOM_INSERT, {}, 0, "", "a,b,c"},
        {"remove(0, 2)", ATOM_REMOVE, {0, 2}, 2, "a,b", "c"},
        {"remove(1)", ATOM_REMOVE, {1}, 1, "b", "a,c"},
        {"remove(-2, nil)", ATOM_REMOVE, {-2, nullptr}, 2, "b,c", "a"},
        {"remove(0, -1)", ATOM_REMOVE, {0, -1}, 2, "a,b", "c"},
        {"remove(0, text)", ATOM_REMOVE, {0, "t"}, 1, "a", "b,c"},
        {"remove(text)", ATOM_REMOVE, {"t"}, 0, "", "a,b,c"},
        {"resize(text)", ATOM_RESIZE, {"t"}, -2, "", "a,b,c"},
        {"resize()", ATOM_RESIZE, {}, -2, "", "a,b,c"},
        {"resize(-1)", ATOM_RESIZE, {-1}, 0, "", "a,b,c"},
        {"resize(5)", ATOM_RESIZE, {5}, 0, "", "a,b,c,nil,nil"},
        {"resize(1)", ATOM_RESIZE, {1}, 0, "", "a"},
        {"clear()", ATOM_CLEAR, {}, 0, "", ""},
        {"unknown", ATOM_VALUE, {1}, -2, "", "a,b,c"},
    };
    for (const Case& c : cases) {
        ARRAY_OBJECT* array = MakeArray({"a", "b", "c"});
        VARIANT_ARRAY stack;
        // Sits below the arguments and must survive; it would vanish if the call or the pop
        // removed one value too many.
        stack.AddEmpty()->SetString("sentinel");
        for (const ARG& arg : c.args) arg.PushOn(stack);
        // The arguments start at slot 1, just above the sentinel.
        CALL_ARGS frame{&stack, 1, static_cast<int32_t>(c.args.size()), -1};
        const int32_t returned = array->CallMethod(c.member, frame);
        // Removes the arguments and keeps the results, which therefore begin at slot 1 in the
        // checks below.
        VARIANT_ARRAY::PopCallArgs(frame, returned);
        EXPECT_EQ(returned, c.returned) << c.what;
        EXPECT_EQ(Describe(stack, 1), c.results) << c.what;
        EXPECT_EQ(Describe(stack[0]), "sentinel") << c.what;
        EXPECT_EQ(Contents(array), c.after) << c.what;
        array->Release();
    }
}

// Values that borrow from the items being removed are copied before the
// items go.
TEST(ArrayObject, SpliceCopiesBorrowedValuesBeforeRemovingTheItems) {
    ARRAY_OBJECT* array = MakeArray({"a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "c"});
    VARIANT_ARRAY stack;
    stack.PushInt(1);
    stack.PushInt(1);
    // Refers to the very item that splice(1, 1, ...) is about to remove. Inserting it after the
    // removal would read text that is already gone.
    stack.AddEmpty()->InitBorrowed(array->GetItems()[1]);
    // Unlike the frames in the method table, this one ends in 0, and the removed item is not left
    // on the stack.
    CALL_ARGS frame{&stack, 0, 3, 0};
    VARIANT_ARRAY::PopCallArgs(frame, array->CallMethod(ATOM_SPLICE, frame));
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_EQ(Contents(array), "a,bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb,c");
    // The new item must hold its own text, because the one it borrowed from no longer exists.
    EXPECT_TRUE(array->GetItems()[1].IsOwned());
    array->Release();
}

TEST(ArrayObject, ObjectsMovedBySpliceKeepTheirReferences) {
    int deletions = 0;
    RECORDING_CALLABLE* object = new RECORDING_CALLABLE(&deletions);
    ARRAY_OBJECT* array = MakeArray({"a"});
    EXPECT_EQ(Call(array, ATOM_APPEND, {object, object}).returned, 0);
    // One reference belongs to the test and one to each of the two appended copies.
    EXPECT_EQ(object->GetRefCount(), 3u);
    const CALL_RESULT removed = Call(array, ATOM_REMOVE, {1, 1});
    EXPECT_EQ(removed.returned, 1);
    EXPECT_EQ(object->GetRefCount(), 2u);   // the removed copy went with the stack
    array->Release();
    EXPECT_EQ(object->GetRefCount(), 1u);
    object->Release();
    // Counted only after the test gives up its own reference: a reference lost earlier would
    // delete the object too soon, a leaked one never.
    EXPECT_EQ(deletions, 1);
}

TEST(ArrayObject, IteratorWalksTheItemsAndHoldsTheArray) {
    ARRAY_OBJECT* array = MakeArray({"a", "b"});
    std::unique_ptr<MEMBER_ITERATOR> iterator(array->CreateIterator());
    array->Release();   // the iterator's reference keeps it
    std::vector<std::string> seen;
    uint32_t key = 0;
    VARIANT value;
    // HasItem tests the starting position without moving, so an empty array would skip the loop.
    for (bool more = iterator->HasItem(); more; more = iterator->Next()) {
        iterator->Key(key);
        iterator->Current(value);
        seen.push_back(std::to_string(ATOM_TABLE::AtomToNumber(key)) + "=" + Describe(value));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0=a", "1=b"}));
    // Past the end the iterator stays usable: the value becomes nil, the key 0, and Next keeps
    // returning false.
    iterator->Current(value);
    EXPECT_EQ(value.GetType(), VT_NIL);
    iterator->Key(key);
    EXPECT_EQ(key, 0u);
    EXPECT_FALSE(iterator->Next());
    value.Clear();
}

TEST(ArrayObject, AppendFromCopiesWhatAnIteratorYields) {
    PROPERTY_OBJECT* source = new PROPERTY_OBJECT();
    VARIANT value;
    value.SetString("second");
    // Set in reverse on purpose: the iterator yields key 100 before key 200, whatever the order of
    // setting.
    source->SetProperty(200, value);
    value.SetString("first");
    source->SetProperty(100, value);
    value.Clear();

    ARRAY_OBJECT* array = MakeArray({"a"});
    std::unique_ptr<MEMBER_ITERATOR> iterator(source->CreateIterator());
    array->AppendFrom(iterator.get());
    EXPECT_EQ(Contents(array), "a,first,second");
    // A null iterator is accepted and adds nothing.
    array->AppendFrom(nullptr);
    array->AppendFrom(iterator.get());   // already past the end
    EXPECT_EQ(Contents(array), "a,first,second");
    iterator.reset();
    source->Release();
    EXPECT_EQ(Contents(array), "a,first,second");   // owned copies
    array->Release();
}

}  // namespace
