/*
 * Checks how a row cursor lays the items and separators of several groups end to end as numbered
 * entries, and how it turns an entry or a pixel into a position and back. The fixture reserves the
 * groups first and then gives each one a fake list, which the fixture keeps owning. Tests seek
 * positions directly, or change models, properties, separators or drag state and expect the count
 * and offsets to follow. Once the groups are attached, changes in a list travel through its group
 * to the recording owner, translated from item indices to entries.
 */
#include "ui/lists/rows/list_row_cursor.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "databind/simple_bool_model.h"
#include "tests/ui/lists/list_rows_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/lists/rows/list_row_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace list_row_cursor_test {

using list_rows_test::FAKE_LIST;
using list_rows_test::RECORDING_OWNER;
using ui_test::Int;

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// A cursor over groups of fake lists of the given sizes, rows `height`
// pixels high.
class ListRowCursorTest : public ::testing::Test {
protected:
    void Build(const std::vector<int32_t>& sizes, int32_t height, int32_t perRow) {
        // The height reaches the cursor through its owner, so it is set before any group is made.
        owner.cellHeight = height;
        cursor.ReserveGroups(int32_t(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i) {
            lists.push_back(std::make_unique<FAKE_LIST>(sizes[i]));
            // The group gets a plain pointer; the lists vector keeps the model alive.
            cursor.GetGroup(int32_t(i))->SetListModel(lists.back().get());
        }
        cursor.SetItemsPerRow(perRow);
    }
    // Separators of group `group` at the keys, rows `height` high.
    LIST_SEPARATOR_GROUP* Separators(int32_t group, const std::vector<int32_t>& keys, int32_t height) {
        // GetSeparatorGroup makes the group on first use and returns the same one later. A key is
        // the index of the item its separator stands before, and the keys are given in ascending
        // order.
        LIST_SEPARATOR_GROUP* separators = cursor.GetGroup(group)->GetSeparatorGroup();
        separators->SetInsertionPoints(keys);
        separators->SetRowHeight(height, true);
        return separators;
    }

    RECORDING_OWNER owner;
    std::vector<std::unique_ptr<FAKE_LIST>> lists;
    // Declared last so that it is destroyed first, while the owner and the lists its groups point
    // to still exist.
    LIST_ROW_CURSOR cursor{&owner};
};

// Five entries at two per row make the rows 0-1, 2-3 and 4, at offsets 0, 40 and 80. Entry 2 is
// the last item of group 0 and entry 3 the first of group 1, so a group does not start a new row
// when the one before it leaves a free column.
TEST_F(ListRowCursorTest, TwoColumnsShareARowAcrossTheGroupBoundary) {
    Build({3, 2}, 40, 2);
    EXPECT_EQ(cursor.Count(), 5);
    EXPECT_EQ(cursor.GetCellHeight(), 40);
    struct Case {
        // In the pixel table further down this field holds the pixel to seek instead of an entry.
        int32_t entry;
        int32_t group;
        int32_t offset;
    };
    const Case entries[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 40}, {3, 1, 40}, {4, 1, 80}};
    for (const Case& c : entries) {
        SCOPED_TRACE(c.entry);
        const LIST_ROW_POSITION p = cursor.SeekEntry(c.entry);
        ASSERT_TRUE(p.IsValid());
        EXPECT_EQ(p.entry, c.entry);
        EXPECT_EQ(p.groupIndex, c.group);
        EXPECT_EQ(p.offset, c.offset);
        EXPECT_EQ(p.rowHeight, 40);
    }
    // An entry past the end is invalid, whereas a pixel past the end, such as 500, lands on the
    // last row.
    EXPECT_FALSE(cursor.SeekEntry(5).IsValid());
    // A pixel finds its row's first entry.
    const Case pixels[] = {{0, 0, 0}, {39, 0, 0}, {40, 0, 40}, {79, 0, 40}, {80, 1, 80}, {500, 1, 80}};
    for (const Case& c : pixels) {
        SCOPED_TRACE(c.entry);
        const LIST_ROW_POSITION p = cursor.SeekOffset(c.entry);
        ASSERT_TRUE(p.IsValid());
        EXPECT_EQ(p.groupIndex, c.group);
        EXPECT_EQ(p.offset, c.offset);
        // Recovers the row's first entry from its offset: 80 / 40 is row 2, and two per row make
        // that entry 4.
        EXPECT_EQ(p.entry, c.offset / 40 * 2);
    }
    // Next walks the entries and ends invalid.
    LIST_ROW_POSITION p = cursor.First();
    std::vector<int32_t> offsets;
    for (; p.IsValid(); p = cursor.Next(p)) offsets.push_back(p.offset);
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 0, 40, 40, 80}));
}

TEST_F(ListRowCursorTest, AnEmptyListHasOnlyInvalidPositions) {
    // A list can be empty in two ways: no groups at all, or groups whose models hold no items.
    for (const std::vector<int32_t>& sizes : {std::vector<int32_t>{}, std::vector<int32_t>{0, 0}}) {
        SCOPED_TRACE(sizes.size());
        RECORDING_OWNER emptyOwner;
        LIST_ROW_CURSOR empty(&emptyOwner);
        std::vector<std::unique_ptr<FAKE_LIST>> models;
        empty.ReserveGroups(int32_t(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i) {
            models.push_back(std::make_unique<FAKE_LIST>(sizes[i]));
            empty.GetGroup(int32_t(i))->SetListModel(models.back().get());
        }
        EXPECT_EQ(empty.Count(), 0);
        const LIST_ROW_POSITION positions[] = {empty.First(), empty.SeekEntry(0), empty.SeekEntry(3),
                                               empty.SeekOffset(0), empty.SeekOffset(50), empty.Last()};
        // Pixel 50 has no last row to fall back on here, and an invalid position reports 0 rather
        // than the entry or pixel that was asked for.
        for (const LIST_ROW_POSITION& p : positions) {
            EXPECT_FALSE(p.IsValid());
            EXPECT_EQ(p.entry, 0);
            EXPECT_EQ(p.offset, 0);
        }
    }
}

TEST_F(ListRowCursorTest, HiddenGroupsAndGroupsWithoutModelContributeNothing) {
    Build({2, 3, 4}, 20, 1);
    cursor.GetGroup(1)->SetProperty(Atom("VISIBLE"), Int(0));
    cursor.GetGroup(2)->SetListModel(nullptr);
    // Only the two items of group 0 remain. Showing group 1 again adds its three, so it begins at
    // entry 2, and entry 4 lies at 4 * 20 = 80.
    EXPECT_EQ(cursor.Count(), 2);
    cursor.GetGroup(1)->SetProperty(Atom("VISIBLE"), Int(1));
    EXPECT_EQ(cursor.Count(), 5);
    EXPECT_EQ(cursor.GetGroup(1)->GetFirstEntry(), 2);
    EXPECT_EQ(cursor.SeekEntry(4).offset, 80);
}

TEST_F(ListRowCursorTest, AReversedListWalksItsGroupsFromTheEnd) {
    Build({2, 3}, 20, 1);
    cursor.SetReversed(true);
    EXPECT_EQ(cursor.Count(), 5);
    // Group 1 now comes first with entries 0 to 2, which pushes group 0 to entry 3.
    EXPECT_EQ(cursor.GetGroup(1)->GetFirstEntry(), 0);
    EXPECT_EQ(cursor.GetGroup(0)->GetFirstEntry(), 3);
    const LIST_ROW_POSITION p = cursor.SeekEntry(0);
    EXPECT_EQ(p.groupIndex, 1);
    EXPECT_EQ(p.ModelIndex(), 2);   // the group's items are mirrored too
    EXPECT_TRUE((p.flags & LIST_ROW_POSITION::REVERSED) != 0);
    // Mirrored within three items: 3 - 1 - 0 = 2, the reverse of the lookup above, where entry 0
    // gave item 2.
    EXPECT_EQ(cursor.GetGroup(1)->EntryOfModelIndex(0), 2);
}

// A separator counts as an entry when its key is at most the item count, and equal keys count
// separately. Three items with keys 0, 3 and 5 give 3 + 2 = 5. An empty group shows its key-0
// separators only if the flag allows it.
TEST_F(ListRowCursorTest, SeparatorsCountUpToTheItemCount) {
    struct Case {
        const char* name;
        int32_t items;
        bool allowIfEmpty;
        std::vector<int32_t> keys;
        int32_t count;
    };
    const Case cases[] = {
        {"empty group, key-0 separators only", 0, true, {0, 0, 2}, 2},
        {"empty group without the flag", 0, false, {0, 0, 2}, 0},
        {"empty group whose first key is not 0", 0, true, {1, 2}, 0},
        {"key equal to the count follows the last item", 3, false, {0, 3}, 5},
        {"a larger key is never shown", 3, false, {0, 3, 5}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECORDING_OWNER caseOwner;
        LIST_ROW_CURSOR rows(&caseOwner);
        FAKE_LIST model(c.items);
        rows.ReserveGroups(1);
        LIST_ROW_GROUP* group = rows.GetGroup(0);
        group->SetListModel(&model);
        group->SetProperty(Atom("ALLOW_SEPARATOR_IF_EMPTY"), Int(c.allowIfEmpty ? 1 : 0));
        group->GetSeparatorGroup()->SetInsertionPoints(c.keys);
        EXPECT_EQ(rows.Count(), c.count);
        // Every entry that exists can be sought, none past them.
        for (int32_t e = 0; e < c.count; ++e) EXPECT_TRUE(rows.SeekEntry(e).IsValid()) << e;
        EXPECT_FALSE(rows.SeekEntry(c.count).IsValid());
    }
}

TEST_F(ListRowCursorTest, SeparatorRowsStandBetweenTheItemRows) {
    // Items 20 high, separators 10 high, before items 0 and 2 and after the
    // last (3): sep, item0, item1, sep, item2, sep.
    Build({3}, 20, 1);
    // The rows are then 10, 20, 20, 10, 20 and 10 high, so each offset in the table is the sum of
    // the heights before it; entry 4 starts at 10 + 20 + 20 + 10 = 60.
    Separators(0, {0, 2, 3}, 10);
    ASSERT_EQ(cursor.Count(), 6);
    struct Case {
        int32_t entry;
        bool separator;
        int32_t offset;
        int32_t height;
        int32_t modelIndex;
    };
    const Case cases[] = {{0, true, 0, 10, -1},  {1, false, 10, 20, 0}, {2, false, 30, 20, 1},
                          {3, true, 50, 10, -1}, {4, false, 60, 20, 2}, {5, true, 80, 10, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const LIST_ROW_POSITION byEntry = cursor.SeekEntry(c.entry);
        EXPECT_EQ(byEntry.IsOnSeparator(), c.separator);
        EXPECT_EQ(byEntry.offset, c.offset);
        EXPECT_EQ(byEntry.rowHeight, c.height);
        EXPECT_EQ(byEntry.RowHeight(), c.height);
        EXPECT_EQ(byEntry.ModelIndex(), c.modelIndex);
        // The first and last pixel of a row must both find it: for entry 1 these are 10 and 29,
        // while 30 already belongs to entry 2.
        for (int32_t pixel : {c.offset, c.offset + c.height - 1}) {
            const LIST_ROW_POSITION byPixel = cursor.SeekOffset(pixel);
            EXPECT_EQ(byPixel.entry, pixel == 0 ? 0 : c.entry) << pixel;
            EXPECT_EQ(byPixel.IsOnSeparator(), c.separator) << pixel;
        }
    }
    // The entry index of a separator and of an item.
    LIST_SEPARATOR_GROUP* separators = cursor.GetGroup(0)->FindSeparatorGroup();
    // An entry index is the key plus the separators before it, 2 + 1 = 3. For an item it is the
    // model index plus the separators up to and including those right before it, 2 + 2 = 4.
    EXPECT_EQ(separators->EntryIndex(1), 3);
    EXPECT_EQ(cursor.GetGroup(0)->EntryOfModelIndex(2), 4);
    // Current: an item, then a separator.
    cursor.SeekEntry(4).NotifyCurrent();
    EXPECT_EQ(lists[0]->GetCurrentIndex(), 2);
    EXPECT_EQ(cursor.FindCurrentEntry(), 4);
    // With no current item left in the list, the entry found next can come only from the
    // separator.
    lists[0]->SetCurrentIndex(-1);
    cursor.SeekEntry(3).NotifyCurrent();
    EXPECT_EQ(separators->GetCurrent(), 1);
    EXPECT_EQ(cursor.FindCurrentEntry(), 3);
    VARIANT value;
    cursor.SeekEntry(2).GetItemValue(value);
    EXPECT_EQ(value.GetInt(), 10);
    cursor.SeekEntry(3).GetItemValue(value);
    // A separator has no item value, so the 10 left from the item above must be replaced by nil.
    EXPECT_EQ(value.GetType(), VT_NIL);

    // What the rows of each group are told.
    struct Property {
        const char* name;
        LIST_ROW_GROUP* group;
        int32_t index;
        bool handled;
        int32_t value;   // -1: nil
    };
    LIST_ROW_GROUP* items = cursor.GetGroup(0);
    // Item 1 has one separator before it, so its listpos is 2; separator 1 has key 2 and one
    // separator before it, which makes 3. Its item is the one it stands before, item 2 with value
    // 20. Separator 2 has key 3, past the last item, so it has no item to give. Separator index 3
    // and item index -1 do not exist and are refused.
    const Property properties[] = {
        {"listpos", items, 1, true, 2},         {"listpos", separators, 1, true, 3},
        {"listpos", separators, 3, false, 0},   {"INSERT_AT", separators, 2, true, 3},
        {"item", separators, 1, true, 20},      {"item", separators, 2, false, 0},
        {"listpos", items, -1, false, 0},       {"COLOR", items, 0, false, 0},
    };
    for (const Property& c : properties) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
        VARIANT answer;
        EXPECT_EQ(c.group->GetGroupProperty(Atom(c.name), c.index, answer), c.handled);
        if (c.handled) {
            EXPECT_EQ(answer.GetInt(), c.value);
        }
        answer.Clear();
    }
    VARIANT model;
    ASSERT_TRUE(separators->GetGroupProperty(Atom("LISTMODEL"), 0, model));
    EXPECT_EQ(model.GetModel(), lists[0].get());
    EXPECT_EQ(items->CellSize().height, 20);
    EXPECT_EQ(separators->CellSize().height, 10);
    // A row's scope item: inside the model only.
    EXPECT_EQ(items->PrepareRowScope(2, value), nullptr);
    EXPECT_EQ(value.GetInt(), 20);
    // A marker value: index 3 equals the item count, so the call must leave the variant alone.
    value.SetInt(-7);
    items->PrepareRowScope(3, value);
    EXPECT_EQ(value.GetInt(), -7);
}

TEST_F(ListRowCursorTest, ASeparatorGroupIsMadeOnceAndTheLastTableStays) {
    Build({4}, 20, 1);
    LIST_ROW_GROUP* group = cursor.GetGroup(0);
    LIST_SEPARATOR_GROUP* first = group->GetSeparatorGroup();
    ASSERT_NE(first, nullptr);
    first->SetProperty(Atom("INSERT_AT"), Int(1));
    // Each INSERT_AT replaces the whole table instead of adding to it, so after keys 1, 2 and 3
    // one entry with key 3 remains and the count is 4 + 1.
    for (int32_t key : {2, 3}) {
        LIST_SEPARATOR_GROUP* again = group->GetSeparatorGroup();
        EXPECT_EQ(again, first);
        again->SetProperty(Atom("INSERT_AT"), Int(key));
    }
    ASSERT_EQ(first->GetEntries().size(), 1u);
    EXPECT_EQ(first->GetEntries()[0].key, 3);
    EXPECT_TRUE(first->IsSeparatorGroup());
    // Separator groups do not nest, so asking one for its own yields null.
    EXPECT_EQ(first->GetSeparatorGroup(), nullptr);
    EXPECT_EQ(cursor.Count(), 5);
}

TEST(ListRowCursorSearch, SeparatorsByRowAndByPixel) {
    // A record's row is its key plus the number of records before it: 0 + 0, 3 + 1 and 3 + 2 give
    // rows 0, 4 and 5. On a miss the index is the first record after the row, so row 2 answers 1
    // and row 9 answers 3, the end of the range.
    const SEPARATOR_ENTRY rows[] = {{0, 0}, {3, 1}, {3, 2}};
    struct RowCase {
        int32_t row;
        SEPARATOR_HIT hit;
    };
    const RowCase rowCases[] = {{0, {0, true}}, {4, {1, true}}, {5, {2, true}}, {2, {1, false}}, {9, {3, false}}};
    for (const RowCase& c : rowCases) {
        SCOPED_TRACE(c.row);
        const SEPARATOR_HIT hit = LIST_ROW_CURSOR::FindSeparatorAtRow(rows, 0, c.row, 0, 3);
        EXPECT_EQ(hit.index, c.hit.index);
        EXPECT_EQ(hit.found, c.hit.found);
    }
    // Items are 20 high and separators 10, so the second record begins at 2 * 20 + 10 = 50 and
    // covers pixels 50 to 59. The first covers 0 to 9, so pixel 10 already misses it and answers
    // 1, and pixel 60 is past both.
    const SEPARATOR_ENTRY pixels[] = {{0, 0}, {2, 1}};
    struct PixelCase {
        int32_t pixel;
        SEPARATOR_HIT hit;
    };
    const PixelCase pixelCases[] = {{55, {1, true}}, {30, {1, false}}, {5, {0, true}}, {10, {1, false}}, {60, {2, false}}};
    for (const PixelCase& c : pixelCases) {
        SCOPED_TRACE(c.pixel);
        const SEPARATOR_HIT hit = LIST_ROW_CURSOR::FindSeparatorAtPixel(pixels, 0, c.pixel, 20, 10, 0, 2);
        EXPECT_EQ(hit.index, c.hit.index);
        EXPECT_EQ(hit.found, c.hit.found);
    }
    // An empty range reads no record: null records are never touched.
    const SEPARATOR_HIT row = LIST_ROW_CURSOR::FindSeparatorAtRow(nullptr, 0, 4, 2, 2);
    EXPECT_EQ(row.index, 2);
    EXPECT_FALSE(row.found);
    // A range whose start lies beyond its end counts as empty too, and the answer is again its
    // start.
    const SEPARATOR_HIT pixel = LIST_ROW_CURSOR::FindSeparatorAtPixel(nullptr, 0, 4, 20, 10, 3, 1);
    EXPECT_EQ(pixel.index, 3);
    EXPECT_FALSE(pixel.found);
}

TEST_F(ListRowCursorTest, DraggingWithinKeepsTheTotalAndFromOutsideAddsAnEntry) {
    Build({5}, 20, 1);
    struct Case {
        const char* name;
        int32_t source;
        int32_t gap;
        int32_t count;
    };
    const Case cases[] = {{"no drag", -1, -1, 5}, {"within the list", 1, 3, 5}, {"from outside", -1, 3, 6},
                          {"from outside, gap at the end", -1, 5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call replaces the state before it. With a source inside the list the dragged item
        // only moves, so five entries stay five; with source -1 and a gap the newcomer needs room,
        // even at gap 5, just after the last item.
        cursor.SetDragState(c.source, c.gap);
        EXPECT_EQ(cursor.Count(), c.count);
    }
}

TEST_F(ListRowCursorTest, RowHeightsFollowTheSmallestGroupAndOwnHeightsStay) {
    Build({2, 2}, 40, 1);
    // A height set on a group is its own: the list height of 50 set below reaches group 0 but
    // leaves group 1 at 30. The cursor reports the smallest, which therefore stays 30.
    cursor.GetGroup(1)->SetProperty(Atom("CELLH"), Int(30));
    EXPECT_EQ(cursor.GetCellHeight(), 30);
    cursor.SetCellHeight(50);
    EXPECT_EQ(cursor.GetGroup(0)->GetRowHeight(), 50);
    EXPECT_EQ(cursor.GetGroup(1)->GetRowHeight(), 30);
    EXPECT_EQ(cursor.GetCellHeight(), 30);
    // A ratio height follows the list's height.
    VARIANT ratio;
    ratio.SetDouble(0.25);
    cursor.GetGroup(0)->SetProperty(Atom("CELLH"), ratio);
    ratio.Clear();
    // 0.25 of 200 is 50, so the two rows of group 0 end at 100, where group 1 starts with entry 2.
    cursor.ScaleCellHeights(200);
    EXPECT_EQ(cursor.GetGroup(0)->GetRowHeight(), 50);
    EXPECT_EQ(cursor.SeekEntry(2).offset, 100);
    // A new group takes the first group's height.
    cursor.ReserveGroups(3);
    EXPECT_EQ(cursor.GetGroup(2)->GetRowHeight(), 50);
}

TEST_F(ListRowCursorTest, GroupViewersReportEntriesAndLeaveTheirModels) {
    Build({5}, 20, 1);
    LIST_ROW_GROUP* group = cursor.GetGroup(0);
    group->SetProperty(Atom("REVERSED"), Int(1));
    cursor.AttachGroups(false);
    // Attaching may already have reported to the owner, so the records are emptied to hold only
    // what follows.
    owner.changes.clear();
    owner.selections.clear();
    FAKE_LIST& model = *lists[0];
    EXPECT_TRUE(model.GetViewerList().Contains(group));

    struct Case {
        int32_t first;
        int32_t last;
        std::pair<int32_t, int32_t> told;
    };
    // Five reversed items turn index i into entry 4 - i, and the two ends swap to stay in order: 1
    // to 3 becomes 1 to 3 again, while 0 becomes 4. A last index of -1 is no item index, so that
    // range passes through unmirrored.
    const Case cases[] = {{1, 3, {1, 3}}, {0, 0, {4, 4}}, {2, -1, {2, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        owner.changes.clear();
        model.NotifyItemsChanged(c.first, c.last);
        ASSERT_EQ(owner.changes.size(), 1u);
        EXPECT_EQ(owner.changes[0], c.told);
    }
    model.SetCurrentIndex(1);
    EXPECT_EQ(owner.selections, (std::vector<int32_t>{3}));

    // While attaching, a change only marks the count dirty.
    group->SetFlags(LIST_ROW_GROUP::ATTACHING, true);
    owner.changes.clear();
    // Counting first settles the dirty state, so the mark found below must come from the change
    // that follows.
    cursor.Count();
    model.NotifyItemsChanged(0, 1);
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_TRUE(cursor.IsDirty());
    group->SetFlags(LIST_ROW_GROUP::ATTACHING, false);

    // Detached groups hear nothing; attaching with the flag only marks the
    // count dirty; a cleared cursor leaves no viewer behind.
    cursor.DetachGroups();
    EXPECT_FALSE(model.GetViewerList().Contains(group));
    owner.changes.clear();
    owner.selections.clear();
    cursor.AttachGroups(true);
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_TRUE(owner.selections.empty());
    // The flag stands only during the attaching itself; left set, it would keep later changes from
    // the owner.
    EXPECT_FALSE(group->HasFlags(LIST_ROW_GROUP::ATTACHING));
    // The list's current index is a model of its own with its own viewer list, so a group has two
    // places to leave.
    IMODEL* index = model.GetMember(MODEL_KIND_INT, "index", 5);
    EXPECT_EQ(index->GetViewerList().GetCount(), 1);
    // The groups are freed here, so the group pointer must not be used after this line.
    cursor.ClearGroups();
    EXPECT_EQ(model.GetViewerList().GetCount(), 0);
    EXPECT_EQ(index->GetViewerList().GetCount(), 0);
    owner.changes.clear();
    // The model lives on; a viewer left in either list would now be called on a freed group.
    model.NotifyItemsChanged(0, 1);
    model.SetCurrentIndex(2);
    EXPECT_TRUE(owner.changes.empty());
}

TEST_F(ListRowCursorTest, ClearingTheGroupsDeletesTheirBindings) {
    Build({2}, 20, 1);
    SIMPLE_BOOL_MODEL shown(true);
    VARIANT reference;
    reference.SetPointer(&shown);
    ASSERT_TRUE(cursor.BindProperty(cursor.GetGroup(0), Atom("VISIBLE"), reference, nullptr));
    // Attaching the groups also puts the binding into the viewer list of the bool model.
    cursor.AttachGroups(true);
    EXPECT_EQ(shown.GetViewerList().GetCount(), 1);
    // The bool model is a local and dies before the fixture's cursor, so the binding has to leave
    // it here, together with the group it sets.
    cursor.ClearGroups();
    EXPECT_EQ(cursor.GetPropertyBindingCount(), 0);
    EXPECT_EQ(shown.GetViewerList().GetCount(), 0);
    shown.Set(false);   // reaches no freed group
    EXPECT_EQ(cursor.Count(), 0);
}

TEST_F(ListRowCursorTest, AGroupOutlivesItsModel) {
    Build({2}, 20, 1);
    cursor.AttachGroups(false);
    // Destroys the model while its group is still attached: the group must drop its pointer and
    // have its items counted out, or the next Count would read freed memory.
    lists.clear();
    EXPECT_EQ(cursor.GetGroup(0)->GetListModel(), nullptr);
    EXPECT_EQ(cursor.Count(), 0);
}

}  // namespace list_row_cursor_test
