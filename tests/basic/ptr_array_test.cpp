/*
 * Checks a growable array of untyped pointers whose owning flag decides whether dropping an
 * element also frees it. The growth and insertion tests store plain integers cast to pointers, so
 * no owning array may be left to free them. The ownership tests use real memory: Clear is tried on
 * blocks from AllocMemory, RemoveMatching and DeleteAll on objects made with new, whose
 * destructors raise a counter. That counter is declared before the arrays and objects that use it,
 * because it has to outlive them.
 */
#include "basic/ptr_array.h"

#include "basic/memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace ptr_array_test {

namespace {

void* Word(intptr_t value) { return reinterpret_cast<void*>(value); }

TEST(PtrArray, GrowsByAQuarterPlusTwo) {
    PTRARRAY array;
    std::vector<int32_t> capacities = {array.GetCapacity()};
    for (intptr_t i = 0; i < 33; ++i) {
        EXPECT_EQ(array.Add(Word(i)), i);
        if (capacities.back() != array.GetCapacity()) capacities.push_back(array.GetCapacity());
    }
    // A full array of capacity c grows to c + c/4 + 2, the quarter rounded down: 0 gives 2, 4
    // gives 4 + 1 + 2 = 7, and 25 gives 25 + 6 + 2 = 33, which the last element just fills.
    EXPECT_EQ(capacities, (std::vector<int32_t>{0, 2, 4, 7, 10, 14, 19, 25, 33}));
    for (intptr_t i = 0; i < 33; ++i) EXPECT_EQ(array.GetAt(static_cast<int32_t>(i)), Word(i));
    EXPECT_FALSE(array.OwnsElements());
}

TEST(PtrArray, StopsAt32767WithoutWrapping) {
    PTRARRAY source;
    for (intptr_t i = 0; i < 30000; ++i) source.AppendValue(i);
    PTRARRAY array(true);
    ASSERT_TRUE(array.AppendArray(source));
    EXPECT_EQ(array.GetCapacity(), 30000);  // exactly the new count
    EXPECT_EQ(array.Add(Word(1)), 30000);
    // Growing by the usual step would give 30000 + 7500 + 2 = 37502, so the capacity is cut to the
    // limit.
    EXPECT_EQ(array.GetCapacity(), 32767);
    EXPECT_TRUE(array.OwnsElements());
    while (array.GetCount() < PTRARRAY::MAX_COUNT - 1) array.Add(nullptr);
    EXPECT_EQ(array.Insert(Word(7), PTRARRAY::MAX_COUNT - 1), PTRARRAY::MAX_COUNT - 1);

    // Every way of adding must refuse a full array and leave its count, capacity and contents as
    // they were.
    EXPECT_EQ(array.Add(Word(2)), -1);
    EXPECT_EQ(array.Insert(Word(3), 0), -1);
    EXPECT_FALSE(array.AppendArray(source));
    EXPECT_EQ(array.GetCount(), 32767);
    EXPECT_EQ(array.GetCapacity(), 32767);
    EXPECT_EQ(array.GetAt(0), Word(0));
    EXPECT_EQ(array.GetAt(32766), Word(7));
    EXPECT_TRUE(array.OwnsElements());
    // The elements are plain numbers: give up the slots without freeing them.
    PTRARRAY plain;
    plain.AppendArray(array);
    EXPECT_EQ(plain.GetCount(), 32767);
    for (int32_t i = 0; i < array.GetCount(); ++i) array.GetItems()[i] = nullptr;
    array.Clear();
}

TEST(PtrArray, InsertMovesLaterSlots) {
    PTRARRAY array;
    array.Add(Word(1));
    array.Add(Word(2));
    EXPECT_EQ(array.Insert(Word(3), 2), 2);  // at the count: an append
    EXPECT_EQ(array.Insert(Word(0), 0), 0);
    // Valid positions run from 0 up to the count, which is 4 by now, so 5 and -1 are both refused.
    EXPECT_EQ(array.Insert(Word(9), 5), -1);
    EXPECT_EQ(array.Insert(Word(9), -1), -1);
    ASSERT_EQ(array.GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(array.GetAt(i), Word(i));

    PTRARRAY other;
    other.Add(Word(4));
    ASSERT_TRUE(array.AppendArray(other));
    // Source and target are the same array here: the count of 5 must be taken before it changes,
    // and the slots being read may move when the buffer grows.
    ASSERT_TRUE(array.AppendArray(array));
    ASSERT_EQ(array.GetCount(), 10);
    EXPECT_EQ(array.GetAt(9), Word(4));
}

TEST(PtrArray, ClearFreesOwnedElementsOnce) {
    // Freeing twice, freeing a non-heap element or leaking one is reported
    // by the sanitizers.
    PTRARRAY owning(true);
    owning.Add(AllocMemory(8));
    owning.Add(nullptr);
    owning.Add(AllocMemory(16));
    owning.Clear();
    EXPECT_EQ(owning.GetCount(), 0);
    EXPECT_EQ(owning.GetCapacity(), 0);
    EXPECT_EQ(owning.GetItems(), nullptr);
    EXPECT_TRUE(owning.OwnsElements());
    // The first Clear gave up the buffer, so a second one finds nothing to free.
    owning.Clear();

    int local = 0;
    PTRARRAY borrowing;
    borrowing.Add(&local);
    borrowing.Clear();
    EXPECT_EQ(borrowing.GetCount(), 0);
    EXPECT_FALSE(borrowing.OwnsElements());
}

// Counts its deletions; matches its own value.
class COUNTED : public PTRARRAY_OBJECT {
public:
    COUNTED(int value, int* deleted) : value_(value), deleted_(deleted) {}
    ~COUNTED() override { ++*deleted_; }
    // The argument must point to an int; it is the pointer the test gave to RemoveMatching.
    int Matches(void* argument) override { return value_ == *static_cast<int*>(argument); }

private:
    int value_;
    int* deleted_;
};

TEST(PtrArray, RemoveMatchingRetestsTheSlotThatMovedDown) {
    int deleted = 0;
    PTRARRAY owning(true);
    const int values[] = {1, 2, 2, 3, 2};
    // The slots hold void*, and the elements are read back as PTRARRAY_OBJECT*, so the pointer
    // must be cast to that base before it is stored.
    for (int v : values) owning.Add(static_cast<PTRARRAY_OBJECT*>(new COUNTED(v, &deleted)));
    int two = 2;
    // Removing the 2 at index 1 moves the next 2 into index 1. Going straight on to index 2 would
    // miss it and leave 1, 2, 3 instead of 1, 3.
    owning.RemoveMatching(&two);
    ASSERT_EQ(owning.GetCount(), 2);
    EXPECT_EQ(deleted, 3);
    int one = 1;
    int three = 3;
    EXPECT_TRUE(static_cast<PTRARRAY_OBJECT*>(owning.GetAt(0))->Matches(&one));
    EXPECT_TRUE(static_cast<PTRARRAY_OBJECT*>(owning.GetAt(1))->Matches(&three));
    owning.Add(nullptr);
    owning.DeleteAll();
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(owning.GetCount(), 0);
    EXPECT_TRUE(owning.OwnsElements());

    // A borrowing array removes without deleting.
    COUNTED a(4, &deleted), b(4, &deleted);
    PTRARRAY borrowing;
    borrowing.Add(static_cast<PTRARRAY_OBJECT*>(&a));
    borrowing.Add(static_cast<PTRARRAY_OBJECT*>(&b));
    int four = 4;
    borrowing.RemoveMatching(&four);
    EXPECT_EQ(borrowing.GetCount(), 0);
    EXPECT_EQ(deleted, 5);
    borrowing.DeleteAll();
}

TEST(PtrArray, OwningFormsFreeTheirElementsWhenTheyGo) {
    int deleted = 0;
    {
        // The inner scope ends the array before the count is checked: RemoveMatching deletes the
        // first object, the destructor the second, and the null slot is passed over.
        PTRARRAY_OWNING_OBJECTS objects;
        EXPECT_TRUE(objects.OwnsElements());
        objects.Add(static_cast<PTRARRAY_OBJECT*>(new COUNTED(1, &deleted)));
        objects.Add(nullptr);
        objects.Add(static_cast<PTRARRAY_OBJECT*>(new COUNTED(2, &deleted)));
        int one = 1;
        objects.RemoveMatching(&one);
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2) << "each element deleted once, the removed one not again";
    {
        PTRARRAY_OWNING_OBJECTS emptied;
        emptied.Add(static_cast<PTRARRAY_OBJECT*>(new COUNTED(3, &deleted)));
        emptied.DeleteAll();
        EXPECT_EQ(deleted, 3);
    }
    EXPECT_EQ(deleted, 3);

    // A block leaked or freed twice is reported by the sanitizers.
    PTRARRAY_OWNING_BLOCKS blocks;
    EXPECT_TRUE(blocks.OwnsElements());
    blocks.Add(AllocMemory(8));
    blocks.Add(nullptr);
    blocks.Clear();
    // This block is left for the destructor to free, after Clear has dealt with the first one.
    blocks.Add(AllocMemory(24));
}

}  // namespace

}  // namespace ptr_array_test
