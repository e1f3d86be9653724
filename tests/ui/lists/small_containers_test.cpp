/*
 * Checks the small containers used for lists: pointer arrays, a pointer list, sorted vectors,
 * attribute cells and a variant map, together with two text and atom helpers. The tests fill a
 * container and compare order, counts, capacity and ownership with worked values. Ownership is
 * measured by items that add to a counter in their destructor, so a missed destruction and a
 * second one both change the number. Borrowed items have an owner outside the container, which
 * must outlive the container's use of them.
 */
#include "ui/lists/groups/attribute_entries.h"
#include "ui/lists/groups/small_ptr_list.h"
#include "ui/lists/groups/sorted_vectors.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An item that counts its destructions.
struct COUNTED {
    // The counter is borrowed, so it has to be declared before whatever holds the items and
    // outlive them.
    explicit COUNTED(int* deaths) : deaths_(deaths) {}
    ~COUNTED() { ++*deaths_; }
    int* deaths_;
};

TEST(PtrArray16Test, GrowthIsLimitedTo0x7FFFAndNeverWraps) {
    struct Case {
        int32_t capacity;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 2}, {4, 7}, {30000, 0x7FFF}, {0x7FFE, 0x7FFF},
    };
    static int dummy;
    for (const Case& c : cases) {
        PTR_ARRAY16<int> array(false);
        if (c.capacity > 0) array.SetCapacity(c.capacity);
        // Push answers the index of the new item, so filling up to the capacity yields 0, 1, 2 and
        // so on; the push after the loop is the one that has to grow.
        for (int32_t i = 0; i < c.capacity; ++i) ASSERT_EQ(i, array.Push(&dummy));
        EXPECT_EQ(c.capacity, array.Push(&dummy)) << c.capacity;
        EXPECT_EQ(c.expected, array.GetCapacity()) << c.capacity;
    }
    PTR_ARRAY16<int> full(false);
    for (int32_t i = 0; i < 0x7FFF; ++i) ASSERT_EQ(i, full.Push(&dummy));
    // With 0x7FFF items the last index is 0x7FFE. A further push answers -1 and leaves the count
    // and the stored items as they were.
    EXPECT_EQ(-1, full.Push(&dummy));
    EXPECT_EQ(0x7FFF, full.GetCount());
    EXPECT_EQ(&dummy, full.Get(0x7FFE));
}

TEST(PtrArray16Test, ClearDestroysOnlyOwnedItems) {
    for (bool owning : {false, true}) {
        int deaths = 0;
        std::vector<std::unique_ptr<COUNTED>> keep;
        {
            PTR_ARRAY16<COUNTED> array(owning);
            for (int i = 0; i < 3; ++i) {
                keep.push_back(std::make_unique<COUNTED>(&deaths));
                // release() hands the item to the owning array and leaves a null in keep, so
                // keep.clear() deletes nothing in that case. With get() the item stays with keep.
                array.Push(owning ? keep.back().release() : keep.back().get());
            }
            // A null entry must be accepted and skipped on destruction: four entries, but three
            // deaths.
            array.Push(nullptr);
            array.Clear();
            EXPECT_EQ(0, array.GetCount());
            EXPECT_EQ(0, array.GetCapacity());
            EXPECT_EQ(owning, array.IsOwning());
            EXPECT_EQ(owning ? 3 : 0, deaths);
        }
        // The borrowed items are still alive here and die with keep.
        keep.clear();
        EXPECT_EQ(3, deaths);
    }
}

// A single item is held without an array; the second push moves both into one. The first item, its
// index and the owning flag must survive that change of form.
TEST(SmallPtrListTest, OwnershipSurvivesTheHeapForm) {
    int deaths = 0;
    {
        SMALL_PTR_LIST<COUNTED> list(true);
        EXPECT_EQ(0, list.GetCount());
        COUNTED* first = new COUNTED(&deaths);
        EXPECT_EQ(0, list.Push(first));
        EXPECT_FALSE(list.IsArray());
        EXPECT_EQ(first, list.Get(0));
        EXPECT_EQ(1, list.Push(new COUNTED(&deaths)));
        EXPECT_TRUE(list.IsArray());
        EXPECT_TRUE(list.IsOwning());
        EXPECT_EQ(first, list.Get(0));
        EXPECT_EQ(2, list.GetCount());
    }
    // Leaving the scope destroys the list, which deletes both items exactly once, including the
    // one that was moved into the array.
    EXPECT_EQ(2, deaths);
}

TEST(SmallPtrListTest, ClearingKeepsBorrowedItemsAlive) {
    struct Case {
        bool owning;
        int32_t items;
    };
    // One item exercises the form without an array and three the array form, each with and without
    // ownership.
    const Case cases[] = {{false, 1}, {false, 3}, {true, 1}, {true, 3}};
    for (const Case& c : cases) {
        int deaths = 0;
        std::vector<std::unique_ptr<COUNTED>> keep;
        SMALL_PTR_LIST<COUNTED> list(c.owning);
        for (int32_t i = 0; i < c.items; ++i) {
            keep.push_back(std::make_unique<COUNTED>(&deaths));
            list.Push(c.owning ? keep.back().release() : keep.back().get());
        }
        list.Clear();
        EXPECT_EQ(0, list.GetCount()) << c.items;
        EXPECT_EQ(c.owning, list.IsOwning()) << "the owning flag stays";
        EXPECT_EQ(c.owning ? c.items : 0, deaths) << c.items;
        keep.clear();
        EXPECT_EQ(c.items, deaths) << c.items;
    }
}

TEST(SmallPtrListTest, EnsureArrayAndReserve) {
    int deaths = 0;
    // This item lives on the stack, so the lists here must not own it; deaths staying 0 to the end
    // proves that none deleted it.
    COUNTED single(&deaths);
    struct Case {
        bool holdOne;
        int32_t reserve;
        bool array;
        int32_t capacity;
    };
    // Reserving 1 needs no array, whether or not an item is held. From 2 on the list switches to
    // the array form and carries a held item over to index 0.
    const Case cases[] = {
        {false, 1, false, 0}, {true, 1, false, 0}, {false, 2, true, 2}, {true, 5, true, 5}, {true, 2, true, 2},
    };
    for (const Case& c : cases) {
        SMALL_PTR_LIST<COUNTED> list(false);
        if (c.holdOne) list.Push(&single);
        list.Reserve(c.reserve);
        EXPECT_EQ(c.array, list.IsArray()) << c.reserve;
        EXPECT_EQ(c.holdOne ? 1 : 0, list.GetCount());
        if (c.holdOne) {
            EXPECT_EQ(&single, list.Get(0));
        }
        EXPECT_FALSE(list.IsOwning());
    }
    SMALL_PTR_LIST<COUNTED> list(false);
    list.EnsureArray();
    // A second call must change nothing: the list is still an empty array.
    list.EnsureArray();
    EXPECT_TRUE(list.IsArray());
    EXPECT_EQ(0, list.GetCount());
    list.Push(&single);
    list.Clear();
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(0, deaths);
}

TEST(SortedPairVectorTest, FindOrInsertAndInsertAfterEquals) {
    SORTED_PAIR_VECTOR pairs;
    pairs.FindOrInsert(7) = 70;
    // Read as a signed number this key would be -16 and come first; as unsigned it comes last.
    pairs.FindOrInsert(0xFFFFFFF0u) = 1;   // sorted as unsigned
    pairs.FindOrInsert(3) = 30;
    uint32_t& again = pairs.FindOrInsert(7);
    EXPECT_EQ(70u, again);
    EXPECT_EQ(3, pairs.GetCount());
    const uint32_t keys[] = {3, 7, 0xFFFFFFF0u};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(keys[i], pairs.Get(i).key);

    SORTED_PAIR_VECTOR equal;
    // An equal key goes behind those already there: the 5s keep their insertion order 1, 3, 5, and
    // the late {2, 6} lands after {2, 2} but before the first 5.
    const KEY_VALUE_PAIR inserts[] = {{5, 1}, {2, 2}, {5, 3}, {9, 4}, {5, 5}, {2, 6}};
    for (const KEY_VALUE_PAIR& pair : inserts) equal.InsertAfterEquals(pair.key, pair.value);
    const KEY_VALUE_PAIR expected[] = {{2, 2}, {2, 6}, {5, 1}, {5, 3}, {5, 5}, {9, 4}};
    ASSERT_EQ(6, equal.GetCount());
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(expected[i].key, equal.Get(i).key) << i;
        EXPECT_EQ(expected[i].value, equal.Get(i).value) << i;
    }
    // Growth: capacity + capacity / 2 + 2 from 0: 2, 5, 9.
    EXPECT_EQ(9, equal.GetCapacity());
}

TEST(SortedVectorsTest, PointerAndRecordSearches) {
    int cells[4];
    SORTED_PTR_VECTOR<int> pointers;
    for (int* p : {&cells[2], &cells[0], &cells[3]}) {
        // For a missing pointer Find gives the index where it belongs. The inserts go to 0, 0 and
        // 2, which leaves cells 0, 2, 3 in address order.
        const SORTED_POSITION position = pointers.Find(p);
        ASSERT_FALSE(position.found);
        pointers.InsertAt(position.index, p);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(&cells[i == 0 ? 0 : i + 1], pointers.Get(i));
    EXPECT_TRUE(pointers.Find(&cells[3]).found);
    EXPECT_EQ(1, pointers.Find(&cells[1]).index);

    RECORD4_VECTOR records;
    records.InsertAt(0, {{10, 1, 2, 3}});
    records.InsertAt(1, {{20, 4, 5, 6}});
    EXPECT_EQ(1, records.Find(20).index);
    EXPECT_TRUE(records.Find(20).found);
    EXPECT_FALSE(records.Find(15).found);
    // 15 is missing and belongs between 10 and 20, so its insertion index is 1, the same index at
    // which 20 is found.
    EXPECT_EQ(1, records.Find(15).index);
}

TEST(SmallHelpersTest, SpanCompareAndAtomIds) {
    struct Case {
        const char* start;
        int32_t length;
        const char* text;
        bool equal;
    };
    // The span needs no terminator, so the first 8 characters of ONSELECTED match. A prefix in
    // either direction does not match, and a negative length equals nothing, not even the empty
    // text.
    const Case cases[] = {
        {"ONSELECT", 8, "ONSELECT", true}, {"ONSELECTED", 8, "ONSELECT", true}, {"ONSEL", 5, "ONSELECT", false},
        {"ONSELECT", 8, "ONSEL", false},   {"", 0, "", true},                   {"X", -1, "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.equal, SpanEqualsText(c.start, c.length, c.text)) << c.start << " " << c.length;

    const uint32_t named = GetGlobalAtomTable()->Intern("SMALL_HELPERS_NAME", true);
    VARIANT text;
    text.SetString("SMALL_HELPERS_NAME");
    VARIANT atom;
    atom.SetAtom(named);
    VARIANT number;
    number.SetInt(5);
    EXPECT_EQ(named, ValueToAtomId(text));
    EXPECT_EQ(named, ValueToAtomId(atom));
    // A value that is neither text nor an atom gives id 0.
    EXPECT_EQ(0u, ValueToAtomId(number));
    text.Clear();
}

TEST(AttributeEntryVectorTest, CopiesOwnAndBorrowedCellsDoNot) {
    VARIANT source;
    source.SetString("kept");
    {
        ATTRIBUTE_ENTRY_VECTOR cells;
        for (int i = 0; i < 4; ++i) cells.AppendCopy(source, uint32_t(i));
        // The fifth cell shares the source's text without owning it, so destroying the vector must
        // free the four copies and leave this text alone.
        cells.AppendBorrowed({source, 9});
        EXPECT_EQ(5, cells.GetCount());
        EXPECT_EQ(5, cells.GetCapacity());   // 2, then 5
        EXPECT_STREQ("kept", cells.Get(3).value.GetText());
        EXPECT_TRUE(cells.Get(0).value.IsOwned());
        EXPECT_FALSE(cells.Get(4).value.IsOwned());
    }
    // The borrowed cell did not clear the source.
    EXPECT_STREQ("kept", source.GetText());
    source.Clear();
}

TEST(VariantMapTest, SetBorrowedKeepsTheSourceOwned) {
    VARIANT source;
    source.SetString("shared");
    {
        VARIANT_MAP map;
        VARIANT one;
        one.SetInt(1);
        map.Set(4, one);
        map.SetBorrowed(2, source);
        // Id 4 is already present, so its value is replaced and the count stays 2. Id 2 was added
        // later but sorts before it.
        map.SetBorrowed(4, source);
        ASSERT_EQ(2, map.GetCount());
        EXPECT_EQ(2u, map.GetEntry(0).id);
        EXPECT_FALSE(map.GetEntry(0).value.IsOwned());
        EXPECT_STREQ("shared", map.GetEntry(1).value.GetText());
    }
    EXPECT_STREQ("shared", source.GetText());
    source.Clear();
}

}  // namespace
