/*
 * Checks an array of variants by its visible results: capacity steps, item order, and who owns
 * what. Most tests fill an array with one-letter texts, change it, then read it back as one
 * string, so lost, doubled or misplaced items show at once. Text shares and object reference
 * counts tell a move from a copy. Lists made from an array carry one share, which the test must
 * release or hand to a variant that is cleared later.
 */
#include "basic/variant_array.h"

#include "basic/variant_list.h"
#include "tests/basic/variant_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace variant_fakes;

namespace {

// Fills the new slot through the returned pointer at once, because a later append may move the
// storage and leave such a pointer dangling.
void PushText(VARIANT_ARRAY& array, const char* text) { array.AddEmpty()->SetString(text); }

// Texts and ints are joined without a separator, so a text "s" followed by the ints 0 to 5 reads
// "s012345". An item of another type shows as "?".
std::string Texts(const VARIANT_ARRAY& array) {
    std::string out;
    for (int32_t i = 0; i < array.GetCount(); ++i) {
        if (array[i].GetType() == VT_TEXT) {
            out += array[i].GetText();
        } else if (array[i].GetType() == VT_INT) {
            out += std::to_string(array[i].GetInt());
        } else {
            out += "?";
        }
    }
    return out;
}

// Appends without clearing first, so a caller that reuses an array must have emptied it.
// ListsTakeTheItems does so through ToList.
VARIANT_ARRAY* Abcde(VARIANT_ARRAY& array) {
    for (const char* t : {"A", "B", "C", "D", "E"}) PushText(array, t);
    return &array;
}

// A full array grows to capacity + capacity / 2 + 2: 0 gives 2, 2 gives 5, 5 gives 9, 9 gives 15
// and 15 gives 24.
TEST(VariantArray, GrowsByHalfPlusTwo) {
    VARIANT_ARRAY array;
    std::vector<int32_t> capacities = {array.GetCapacity()};
    for (int i = 0; i < 15; ++i) {
        array.PushInt(i);
        if (capacities.back() != array.GetCapacity()) capacities.push_back(array.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{0, 2, 5, 9, 15}));
    // All 15 slots are taken here, so this append forces the step to 24 and returns the index of
    // the new, owned nil item.
    EXPECT_EQ(array.AddEmptyIndex(), 15);
    EXPECT_EQ(array.GetCapacity(), 24);
    EXPECT_EQ(array[15].GetType(), VT_NIL);
    EXPECT_TRUE(array[15].IsOwned());

    // A size given to the constructor reserves exactly that capacity and creates no items.
    VARIANT_ARRAY sized(7);
    EXPECT_EQ(sized.GetCapacity(), 7);
    EXPECT_EQ(sized.GetCount(), 0);
}

TEST(VariantArray, CopiesAndObjectsAreOwned) {
    int deletions = 0;
    TEST_OBJECT* object = new TEST_OBJECT(&deletions);
    {
        VARIANT_ARRAY array;
        PushText(array, "first");
        for (int i = 0; i < 10; ++i) array.AddCopy(array[0]);   // may reallocate under the source
        // The first text and its ten copies share one block, although the storage grew at counts
        // 2, 5 and 9 during the loop.
        EXPECT_EQ(VARIANT::GetTextShares(array[0].GetText()), 11u);
        array.AddObject(object);
        // A null object still takes a slot, as a nil item at index 12; the object itself sits at
        // index 11.
        array.AddObject(nullptr);
        EXPECT_EQ(object->GetRefCount(), 2u);
        EXPECT_EQ(array[12].GetType(), VT_NIL);
        array.RemoveAt(11);
        EXPECT_EQ(object->GetRefCount(), 1u);
        EXPECT_EQ(array.GetCount(), 12);
        // Put back so that the end of the scope has a reference to give up; the count must then
        // fall from 2 to 1.
        array.AddObject(object);
    }
    EXPECT_EQ(object->GetRefCount(), 1u);   // the destructor freed the array
    object->Release();
    EXPECT_EQ(deletions, 1);
}

// Both ways of removal use half-open ranges: (3, 3) removes nothing and (1, 3) removes B and C.
// Erase returns the place where the item after the gap now stands.
TEST(VariantArray, RemovalByIndexAndAddress) {
    VARIANT_ARRAY array;
    Abcde(array);
    array.EraseIndices(3, 3);
    EXPECT_EQ(Texts(array), "ABCDE");
    array.EraseIndices(1, 3);
    EXPECT_EQ(Texts(array), "ADE");
    VARIANT* next = array.Erase(array.GetItems(), array.GetItems() + 1);
    EXPECT_EQ(next, array.GetItems());
    EXPECT_EQ(Texts(array), "DE");
    // Free gives back the storage as well as the items, while ToList leaves the capacity in place
    // for the next use.
    array.Free();
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetItems(), nullptr);
}

// Bit i of the mask decides about item start + i. Items before start stay and are not counted.
// With start 1 and mask 0b1011, bits 0, 1 and 3 keep B, C and E, D goes, and the result is 3.
TEST(VariantArray, KeepByMask) {
    struct Case {
        int32_t start;
        uint32_t mask;
        int32_t kept;
        const char* left;
    };
    // Bits beyond the last item count for nothing, so the mask 0xFFFFFFFF on five items returns 5.
    // Start 3 with mask 2 drops D and keeps E.
    const Case cases[] = {
        {0, 5, 2, "AC"},    {0, 0, 0, ""},         {2, 0, 0, "AB"},    {1, 0b1011, 3, "ABCE"},
        {0, 0x1F, 5, "ABCDE"}, {0, 0xFFFFFFFF, 5, "ABCDE"}, {3, 2, 1, "ABCE"}, {0, 16, 1, "E"},
    };
    for (const Case& c : cases) {
        VARIANT_ARRAY array;
        Abcde(array);
        EXPECT_EQ(array.KeepByMask(c.start, c.mask), c.kept) << c.start << " " << c.mask;
        EXPECT_EQ(Texts(array), c.left) << c.start << " " << c.mask;
    }
}

TEST(VariantArray, InsertMovedMovesWithoutCopying) {
    VARIANT_ARRAY target;
    Abcde(target);
    VARIANT_ARRAY source;
    for (const char* t : {"x", "y", "z"}) PushText(source, t);
    // The address of the text is kept to prove the move: the same block must turn up in the
    // target, still with a single share.
    const char* y = source[1].GetText();

    target.InsertMoved(1, source, 1, 3);
    EXPECT_EQ(Texts(target), "AyzBCDE");
    EXPECT_EQ(Texts(source), "x");
    EXPECT_EQ(target[1].GetText(), y);
    EXPECT_EQ(VARIANT::GetTextShares(y), 1u);
    EXPECT_EQ(target.GetCapacity(), 8);   // max(7, 5 + 5 / 2 + 1)

    // Growth reserves max(needed, count + count / 2 + 1).
    VARIANT_ARRAY small(1);
    PushText(small, "s");
    VARIANT_ARRAY many;
    for (int i = 0; i < 6; ++i) many.PushInt(i);
    // One item plus six needs 7, which is more than 1 + 1 / 2 + 1 = 2, so the needed size decides.
    small.InsertMoved(1, many, 0, 6);
    EXPECT_EQ(small.GetCapacity(), 7);
    EXPECT_EQ(Texts(small), "s012345");
    EXPECT_EQ(many.GetCount(), 0);

    // Invalid requests change nothing.
    for (auto range : {std::pair<int32_t, int32_t>{0, 0}, {1, 0}, {-1, 1}, {0, 2}}) {
        // The source holds one item, so these ranges are empty, reversed, negative and past the
        // end.
        target.InsertMoved(0, source, range.first, range.second);
    }
    // The target has seven items: position 7 is the end and valid, 8 is not. Moving from an array
    // into itself is refused too.
    target.InsertMoved(8, source, 0, 1);
    target.InsertMoved(-1, source, 0, 1);
    target.InsertMoved(0, target, 0, 1);
    EXPECT_EQ(Texts(target), "AyzBCDE");
    EXPECT_EQ(Texts(source), "x");
    target.InsertMoved(7, source, 0, 1);   // at the end
    EXPECT_EQ(Texts(target), "AyzBCDEx");
}

// An empty result is one common list with a share count of 0, which Share and Release leave alone.
// Other lists start with one share and take the items out of the array without copying their
// texts.
TEST(VariantArray, ListsTakeTheItems) {
    VARIANT_ARRAY empty;
    VARIANT_LIST* none = empty.ToList();
    EXPECT_EQ(none, VARIANT_LIST::GetEmpty());
    EXPECT_EQ(none->shares, 0u);
    none->Release();   // does nothing
    EXPECT_EQ(none->count, 0u);
    EXPECT_EQ(none->Share(), none);
    EXPECT_EQ(none->shares, 0u);

    VARIANT_ARRAY array;
    Abcde(array);
    const char* a = array[0].GetText();
    VARIANT_LIST* list = array.ToList();
    EXPECT_EQ(list->count, 5u);
    EXPECT_EQ(list->shares, 1u);
    EXPECT_EQ(list->GetItems()[0].GetText(), a);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 5);
    list->Release();

    Abcde(array);
    VARIANT_LIST* cut = array.CutToList(1, 3);
    EXPECT_EQ(cut->count, 2u);
    EXPECT_STREQ(cut->GetItems()[1].GetText(), "C");
    EXPECT_EQ(Texts(array), "ADE");
    // An empty range gives the common empty list and leaves the array as it was.
    EXPECT_EQ(array.CutToList(2, 2), VARIANT_LIST::GetEmpty());
    EXPECT_EQ(Texts(array), "ADE");
    cut->Release();
}

TEST(VariantArray, ListVariantsShareTheBlockAndCompare) {
    VARIANT_ARRAY array;
    // More than 65535 items, so a 16-bit item count would not be enough.
    for (int i = 0; i < 70000; ++i) array.PushInt(i);
    VARIANT big;
    VALUE_OBJECT* owner = big.Reset(VT_LIST);
    // The payload takes over the single share that ToList returned, so no further share is added
    // and big.Clear() ends the list.
    big.SetPayload(reinterpret_cast<uintptr_t>(array.ToList()));
    // Notifying comes after the payload is set, so an observer would find the finished list and
    // not a half-made value.
    VARIANT::NotifyValueObject(owner);
    ASSERT_EQ(big.GetList()->count, 70000u);
    EXPECT_EQ(big.GetList()->GetItems()[69999].GetInt(), 69999);
    EXPECT_TRUE(big.ToBool());

    VARIANT copy;
    copy.InitCopy(big);
    EXPECT_EQ(copy.GetList(), big.GetList());
    EXPECT_EQ(big.GetList()->shares, 2u);
    EXPECT_EQ(VARIANT::Compare(copy, big), 0);
    copy.Clear();
    EXPECT_EQ(big.GetList()->shares, 1u);
    big.Clear();

    auto makeList = [](std::initializer_list<int> values) {
        VARIANT_ARRAY items;
        for (int v : values) items.PushInt(v);
        VARIANT v;
        v.Reset(VT_LIST);
        v.SetPayload(reinterpret_cast<uintptr_t>(items.ToList()));
        return v;
    };
    struct Case {
        VARIANT a, b;
        int expected;
    };
    // The first differing item decides, so {1, 3} is greater than {1, 2, 0} despite being shorter.
    // If one list is the beginning of the other, the shorter one is smaller.
    Case cases[] = {
        {makeList({1, 2}), makeList({1, 2, 0}), -1},
        {makeList({1, 2, 0}), makeList({1, 2}), 1},
        {makeList({1, 3}), makeList({1, 2, 0}), 1},
        {makeList({}), makeList({}), 0},
        {makeList({4}), makeList({4}), 0},
    };
    for (Case& c : cases) {
        EXPECT_EQ(VARIANT::Compare(c.a, c.b), c.expected);
        EXPECT_EQ(VARIANT_LIST::Compare(c.a.GetList(), c.b.GetList()), c.expected);
        c.a.Clear();
        c.b.Clear();
    }
}

// Making a list item owned also makes the items inside that list owned. Otherwise the list could
// outlive the text that its items only borrow.
TEST(VariantArray, MakeOwnedReachesIntoLists) {
    VARIANT owner;
    owner.InitString("held");
    VARIANT_ARRAY items;
    items.AddEmpty()->InitBorrowed(owner);
    VARIANT list;
    list.Reset(VT_LIST);
    list.SetPayload(reinterpret_cast<uintptr_t>(items.ToList()));

    VARIANT_ARRAY stack;
    stack.AddEmpty()->InitBorrowed(owner);
    stack.AddEmpty()->InitBorrowed(list);
    stack.MakeOwnedFrom(stack.GetItems());
    EXPECT_TRUE(stack[0].IsOwned());
    EXPECT_TRUE(stack[1].IsOwned());
    EXPECT_TRUE(list.GetList()->GetItems()[0].IsOwned());
    // The shares belong to owner, to stack[0] and to the item inside the list.
    EXPECT_EQ(VARIANT::GetTextShares(owner.GetText()), 3u);
    EXPECT_EQ(list.GetList()->shares, 2u);
    stack.Free();
    list.Clear();
    EXPECT_EQ(VARIANT::GetTextShares(owner.GetText()), 1u);
    owner.Clear();
}

TEST(VariantArray, PopCallArgsKeepsWantedResultsInTheArgumentsPlace) {
    struct Case {
        int32_t returned;
        int32_t wanted;
        const char* left;
    };
    // Stack: x y | a b (arguments) | r s t (results).
    const Case cases[] = {
        {3, 1, "xyr"}, {3, -1, "xyrst"}, {3, 0, "xy"}, {3, 5, "xyrst"}, {-2, 1, "xy"}, {0, -1, "xy"},
    };
    // The kept results move down to where the arguments began. A wanted count of -1 keeps all
    // results, and 5 keeps the three there are without adding nils. A negative return count acts
    // as no results, yet the arguments are still removed.
    for (const Case& c : cases) {
        VARIANT_ARRAY stack;
        for (const char* t : {"x", "y", "a", "b"}) PushText(stack, t);
        CALL_ARGS frame{&stack, 2, 2, c.wanted};
        EXPECT_STREQ(frame.GetArg(1).GetText(), "b");
        const int32_t appended = c.returned > 0 ? c.returned : 0;
        const char* results[] = {"r", "s", "t"};
        for (int32_t i = 0; i < appended; ++i) PushText(stack, results[i]);
        VARIANT_ARRAY::PopCallArgs(frame, c.returned);
        EXPECT_EQ(Texts(stack), c.left) << c.returned << " " << c.wanted;
    }
}

}  // namespace
