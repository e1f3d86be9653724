/*
 * Maps entry numbers and pixel offsets to rows for a list made of several groups, whose items may
 * have separators between them. Seek does this for both kinds of target: it walks the groups in
 * display order, adding up entries and heights, until it reaches the group that holds the target.
 * A seek keeps nothing between calls, while Recount stores the total and each group's first entry,
 * and dirty_ marks these as out of date. The cursor also owns the groups and the property bindings
 * that refer to them, so bindings have to go before their groups.
 */
#include "ui/lists/rows/list_row_cursor.h"

#include "basic/variant.h"
#include "databind/ilist_model.h"
#include "ui/lists/rows/group_property_binding.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/lists/rows/list_row_owner.h"

#include <algorithm>

namespace {

// Start value of the search in RefreshCellHeight; if it is still there at the end, no group has a
// positive height below it.
constexpr int32_t NO_HEIGHT = 0x7FFF;

}  // namespace

LIST_ROW_CURSOR::LIST_ROW_CURSOR(LIST_ROW_OWNER* owner) : owner_(owner) {}

LIST_ROW_CURSOR::~LIST_ROW_CURSOR() {
    bindings_.clear();
    groups_.clear();
}

// Maps a display place to an index in groups_: reversed, with three groups, place 0 is group 2.
int32_t LIST_ROW_CURSOR::GroupAtDisplay(int32_t place) const {
    return reversed_ ? int32_t(groups_.size()) - 1 - place : place;
}

// --- Counting ---

int32_t LIST_ROW_CURSOR::Count() {
    // While detached the stored total is not relied on, and each call counts again.
    if (dirty_ || !attached_) Recount();
    return total_;
}

void LIST_ROW_CURSOR::Recount() {
    dirty_ = false;
    total_ = 0;
    for (int32_t place = 0; place < int32_t(groups_.size()); ++place) {
        LIST_ROW_GROUP* group = groups_[size_t(GroupAtDisplay(place))].get();
        // Each group's first entry is the total of those displayed before it, so this must run in
        // display order. A group that adds nothing still gets its place.
        group->SetFirstEntry(total_);
        if (LIST_SEPARATOR_GROUP* separators = group->FindSeparatorGroup()) separators->SetFirstEntry(total_);
        const int32_t count = group->ShownCount();
        if (count > 0 || group->ShowsSeparatorsWhenEmpty()) total_ += count + group->SeparatorsUpTo(count);
    }
    // A gap for something dragged in from elsewhere adds an entry. With a source in the list the
    // total is not raised, as the gap takes the place of the entry moved.
    if (dropGap_ >= 0 && dragSource_ < 0 && total_ >= dropGap_) ++total_;
}

// --- Seeking ---

LIST_ROW_POSITION LIST_ROW_CURSOR::First() const { return Seek(SEEK::ENTRY, 0); }

LIST_ROW_POSITION LIST_ROW_CURSOR::SeekEntry(int32_t entry) const {
    // Only the lower end is held: an entry past the last gives a position with group index -1, as
    // does any entry of an empty list.
    return Seek(SEEK::ENTRY, entry < 1 ? 0 : entry);
}

// Offsets are held at both ends, unlike entries: below 1 the first entry answers, and past the end
// Seek falls back to the last row.
LIST_ROW_POSITION LIST_ROW_CURSOR::SeekOffset(int32_t offset) const {
    if (offset < 1) return First();
    return Seek(SEEK::OFFSET, offset);
}

LIST_ROW_POSITION LIST_ROW_CURSOR::Last() { return SeekEntry(Count() - 1); }

LIST_ROW_POSITION LIST_ROW_CURSOR::Next(const LIST_ROW_POSITION& position) const {
    if (!position.IsValid()) return position;
    // Each step is a fresh walk from the first group, so that the drag source, the gap and the row
    // breaks are worked out in one place only.
    return Seek(SEEK::ENTRY, position.entry + 1);
}

// Walks the groups with a running entry count (before) and the top of the row still being filled
// (rowTop). In a grid, a group may begin in the row where the previous one ended, so that row
// stays open with its height and number of entries until it is full. An ENTRY target returns its
// own entry, an OFFSET target the first entry of the row it falls in.
LIST_ROW_POSITION LIST_ROW_CURSOR::Seek(SEEK mode, int32_t target) const {
    LIST_ROW_POSITION position;
    position.cursor = this;
    const uint16_t listFlags = reversed_ ? LIST_ROW_POSITION::REVERSED : 0;
    const int32_t perRow = std::max(itemsPerRow_, 1);
    auto at = [&](int32_t groupIndex, int32_t local, int32_t entry, int32_t offset, int32_t height) {
        position.groupIndex = groupIndex;
        position.indexInGroup = local;
        position.entry = entry;
        position.offset = offset;
        position.rowHeight = int16_t(height);
        position.flags = listFlags;
        return position;
    };

    int32_t before = 0;      // entries of the groups passed
    int32_t rowTop = 0;      // offset of the open row
    int32_t rowHeight = 0;   // its height so far
    int32_t placed = 0;      // entries in it
    int32_t rowFirst = -1;   // entry index of its first entry; -1: no entries yet
    bool lastRowIsEntry = false;
    // The row that starts with entry `first`, at the open row's place.
    auto openRow = [&](int32_t first) {
        // Used for OFFSET targets only, and an ENTRY seek never comes back here, so the recursion
        // is one level deep. Offset and height are replaced because a later group may have made
        // the row taller than the entry's own group does.
        LIST_ROW_POSITION row = Seek(SEEK::ENTRY, first);
        row.offset = rowTop;
        row.rowHeight = int16_t(rowHeight);
        return row;
    };

    for (int32_t place = 0; place < int32_t(groups_.size()); ++place) {
        const int32_t groupIndex = GroupAtDisplay(place);
        const LIST_ROW_GROUP* group = groups_[size_t(groupIndex)].get();
        int32_t count = group->ShownCount();
        if (dragSource_ >= before && dragSource_ < before + count) --count;
        // A gap on the border of two groups goes to the earlier one. With five entries in the
        // first group and a gap at 5, its count becomes 6 and before moves on to 6, so the next
        // group does not count the gap again.
        if (dropGap_ >= before && dropGap_ <= before + count) ++count;
        if (count == 0 && !group->ShowsSeparatorsWhenEmpty()) continue;
        const int32_t separatorCount = group->SeparatorsUpTo(count);
        const int32_t entries = count + separatorCount;
        const int32_t height = group->GetRowHeight();
        // A full row is closed only when another group follows; until then it stays open, for the
        // fallback after the loop.
        if (placed >= perRow) {
            rowTop += rowHeight;
            placed = 0;
            rowHeight = 0;
        }

        // Only a one-column list gives separators rows with their own height. In a grid they are
        // counted in entries and take cells like items.
        if (perRow == 1 && separatorCount > 0) {
            // Separator rows of their own between the item rows.
            const LIST_SEPARATOR_GROUP* separators = group->FindSeparatorGroup();
            const SEPARATOR_ENTRY* records = separators->GetEntries().data();
            const int32_t separatorHeight = separators->GetRowHeight();
            const int32_t span = height * count + separatorHeight * separatorCount;
            auto onSeparator = [&](int32_t j) {
                const int32_t key = records[j].key;
                at(groupIndex, key + j, before + key + j, rowTop + key * height + separatorHeight * j,
                   separatorHeight);
                position.separator = &records[j];
                position.flags = uint16_t(listFlags | LIST_ROW_POSITION::ON_SEPARATOR);
                return position;
            };
            auto onItem = [&](int32_t item, int32_t passed) {
                return at(groupIndex, item + passed, before + item + passed,
                          rowTop + item * height + separatorHeight * passed, height);
            };
            if (mode == SEEK::ENTRY && target < before + entries) {
                // When no separator is hit, hit.index is the number of separators before the row.
                // With keys 0 and 3, the separators stand at rows 0 and 4; row 5 has two before it
                // and is item 3.
                const SEPARATOR_HIT hit = FindSeparatorAtRow(records, 0, target - before, 0, separatorCount);
                if (hit.found) return onSeparator(hit.index);
                return onItem(target - before - hit.index, hit.index);
            }
            if (mode == SEEK::OFFSET && target < rowTop + span) {
                const int32_t pixel = target - rowTop;
                const SEPARATOR_HIT hit =
                    FindSeparatorAtPixel(records, 0, pixel, height, separatorHeight, 0, separatorCount);
                // With no items every row is a separator, so the nearest one answers even when the
                // search found none.
                if (hit.found || count == 0) return onSeparator(std::min(hit.index, separatorCount - 1));
                // The separators passed are taken off before dividing. With items 20 high,
                // separators 10 high and keys 0 and 3, pixel 45 has one separator before it: (45 -
                // 10) / 20 = item 1, whose row starts at 30.
                int32_t item = height > 0 ? (pixel - separatorHeight * hit.index) / height : 0;
                if (hit.index < separatorCount) item = std::min(item, records[hit.index].key - 1);
                item = std::max(0, std::min(item, count - 1));
                return onItem(item, hit.index);
            }
            before += entries;
            rowTop += span;
            rowFirst = before - 1;
            // rowTop now lies below this group, so openRow would give the last entry a wrong
            // offset; the fallback must seek the entry itself.
            lastRowIsEntry = true;
            continue;
        }

        lastRowIsEntry = false;
        // An open row shared by several groups is as tall as the tallest of them.
        rowHeight = placed > 0 ? std::max(rowHeight, height) : height;
        const int32_t free = perRow - placed;
        if (entries <= free) {
            // The group's entries join the open row.
            if (placed == 0) rowFirst = before;
            if (mode == SEEK::ENTRY && target < before + entries) {
                return at(groupIndex, target - before, target, rowTop, rowHeight);
            }
            if (mode == SEEK::OFFSET && target < rowTop + rowHeight) return openRow(rowFirst);
            placed += entries;
            before += entries;
            continue;
        }
        int32_t consumed = 0;
        if (placed > 0) {
            // The open row takes the group's first entries, then closes.
            if (mode == SEEK::ENTRY && target < before + free) {
                return at(groupIndex, target - before, target, rowTop, rowHeight);
            }
            if (mode == SEEK::OFFSET && target < rowTop + rowHeight) return openRow(rowFirst);
            // The shared row is now full. Its height is the larger of the groups' heights, and the
            // rest of this group starts below it.
            rowTop += rowHeight;
            consumed = free;
        }
        rowHeight = height;
        const int32_t remaining = entries - consumed;
        // With four to a row, three places taken and a group of six, one entry fills the open row
        // and five remain: lastRow is (5 - 1) / 4 = 1, and one entry is left in the row that stays
        // open.
        const int32_t lastRow = (remaining - 1) / perRow;
        if (mode == SEEK::ENTRY && target < before + entries) {
            const int32_t row = (target - before - consumed) / perRow;
            return at(groupIndex, target - before, target, rowTop + row * height, height);
        }
        if (mode == SEEK::OFFSET) {
            int32_t row = height > 0 ? std::min((target - rowTop) / height, lastRow) : lastRow;
            row = std::max(row, 0);
            const int32_t first = consumed + row * perRow;
            // Fails only for a target below the group's last row; the walk then goes on to the
            // next group.
            if (target < rowTop + row * height + height) {
                return at(groupIndex, first, before + first, rowTop + row * height, height);
            }
        }
        // The last row is not added to rowTop, even when full, because the next group may still
        // join it or has to close it.
        rowTop += lastRow * height;
        placed = remaining - lastRow * perRow;
        rowFirst = before + consumed + lastRow * perRow;
        before += entries;
    }

    // The offset lies past the end, so the last row answers. An entry past the end gets no such
    // fallback.
    if (mode == SEEK::OFFSET && rowFirst >= 0) {
        if (lastRowIsEntry) return Seek(SEEK::ENTRY, rowFirst);
        return openRow(rowFirst);
    }
    return at(-1, 0, 0, 0, 0);
}

// The first group with a current item wins, in stored and not in display order. Within a group the
// item comes before a current separator, which is tried when the model has no current item or that
// item has no entry.
int32_t LIST_ROW_CURSOR::FindCurrentEntry() const {
    for (const auto& owned : groups_) {
        const LIST_ROW_GROUP* group = owned.get();
        ILIST_MODEL* model = group->GetListModel();
        if (group->IsShown() && model != nullptr) {
            const int32_t current = model->GetCurrentIndex();
            if (current >= 0) {
                const int32_t entry = group->EntryOfModelIndex(current);
                if (entry >= 0) return entry;
            }
        }
        const LIST_SEPARATOR_GROUP* separators = group->FindSeparatorGroup();
        if (separators == nullptr || !separators->IsShown()) continue;
        const int32_t k = separators->GetCurrent();
        if (k < 0 || k >= int32_t(separators->GetEntries().size())) continue;
        const int32_t count = group->ShownCount();
        // An empty group can offer only its first separator, and only if it shows separators when
        // empty.
        if (count == 0 && !(k == 0 && group->ShowsSeparatorsWhenEmpty())) continue;
        // A separator whose key lies beyond the shown items has no row and does not count.
        if (separators->GetEntries()[size_t(k)].key <= count) return separators->EntryIndex(k);
    }
    return -1;
}

// Binary search over records in ascending key order. Separator i stands at row key + i, since i
// separators come before it. On a miss, the index returned is the number of separators above the
// row.
SEPARATOR_HIT LIST_ROW_CURSOR::FindSeparatorAtRow(const SEPARATOR_ENTRY* records, int32_t base, int32_t row,
                                                  int32_t lo, int32_t hi) {
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t key = records[mid].key + (mid - base);
        if (key < row) {
            lo = mid + 1;
        } else if (key == row) {
            return {mid, true};
        } else {
            hi = mid;
        }
    }
    return {lo, false};
}

SEPARATOR_HIT LIST_ROW_CURSOR::FindSeparatorAtPixel(const SEPARATOR_ENTRY* records, int32_t base, int32_t pixel,
                                                    int32_t itemHeight, int32_t separatorHeight, int32_t lo,
                                                    int32_t hi) {
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // Top of separator mid: the items and the separators before it. With items 20 and
        // separators 10 high, keys 0 and 3 start at 0 and 70, so pixel 75 hits the second.
        const int32_t start = separatorHeight * (mid - base) + itemHeight * records[mid].key;
        if (pixel < start) {
            hi = mid;
        } else if (pixel < start + separatorHeight) {
            return {mid, true};
        } else {
            lo = mid + 1;
        }
    }
    return {lo, false};
}

// --- Models ---

void LIST_ROW_CURSOR::AttachGroups(bool attaching) {
    // The bindings attach before the groups, and DetachGroups goes the other way round, so they
    // are live for as long as these groups are on their models.
    for (auto& binding : bindings_) binding->Attach();
    for (auto& group : groups_) group->AttachToModel(attaching);
    attached_ = true;
}

void LIST_ROW_CURSOR::DetachGroups() {
    attached_ = false;
    for (auto& group : groups_) group->DetachFromModel();
    for (auto& binding : bindings_) binding->Detach();
}

// --- Groups ---

void LIST_ROW_CURSOR::ReserveGroups(int32_t count) {
    // Only ever adds groups. The first takes its height from the owner, later ones from the first
    // group, and a group added while the cursor is attached joins its model at once.
    while (int32_t(groups_.size()) < count) {
        int32_t height = 0;
        if (groups_.empty()) {
            height = owner_ != nullptr ? owner_->GetListCellHeight() : 0;
            cellHeight_ = int16_t(height);
        } else {
            height = groups_.front()->GetRowHeight();
        }
        groups_.push_back(std::make_unique<LIST_ROW_GROUP>(this, height));
        if (attached_) groups_.back()->AttachToModel(false);
    }
    dirty_ = true;
}

void LIST_ROW_CURSOR::ClearGroups() {
    dirty_ = true;
    // A binding never outlives the group it sets.
    bindings_.clear();
    groups_.clear();
}

void LIST_ROW_CURSOR::SetReversed(bool reversed) {
    reversed_ = reversed;
    // Reversing changes which entries come first in each group's numbering, so the stored first
    // entries no longer hold.
    dirty_ = true;
    for (auto& group : groups_) group->SetFlags(LIST_ROW_GROUP::REVERSED, reversed);
}

void LIST_ROW_CURSOR::SetTemplateType(const WSTRING& type) {
    templateType_ = type;
    for (auto& group : groups_) group->SetTemplateType(type);
}

// --- Geometry ---

void LIST_ROW_CURSOR::SetCellWidth(int32_t width) {
    if (width == cellWidth_) return;
    cellWidth_ = int16_t(width);
    for (auto& group : groups_) {
        // Only groups with realised rows have anything to lay out again; the width changes neither
        // entry counts nor offsets.
        if (group->HasFlags(LIST_ROW_GROUP::ROWS_REALISED)) group->RequestRelayout();
    }
}

void LIST_ROW_CURSOR::SetCellHeight(int32_t height, bool force) {
    if (groups_.empty()) {
        cellHeight_ = int16_t(height);
        return;
    }
    for (auto& group : groups_) group->SetRowHeight(height, force);
    // Read back from the groups instead of taking the argument, as each may end up with a height
    // of its own.
    RefreshCellHeight();
}

void LIST_ROW_CURSOR::RefreshCellHeight() {
    if (groups_.empty()) return;
    // Groups without a height are left out: 40, 0 and 24 give 24. With no positive height at all
    // the result is 0.
    int32_t smallest = NO_HEIGHT;
    for (auto& group : groups_) {
        const int32_t height = group->GetRowHeight();
        if (height > 0 && height < smallest) smallest = height;
    }
    cellHeight_ = int16_t(smallest == NO_HEIGHT ? 0 : smallest);
    dirty_ = true;
}

void LIST_ROW_CURSOR::ScaleCellHeights(int32_t listHeight) {
    for (auto& group : groups_) {
        if (!group->HasFlags(LIST_ROW_GROUP::OWN_ROW_HEIGHT | LIST_ROW_GROUP::RATIO_ROW_HEIGHT)) continue;
        // The ratio is 16.16 fixed point, and adding 0x8000 rounds to the nearest pixel: height
        // 301 at ratio 0x8000 is 150.5 and becomes 151. The product needs 64 bits, as 32768 at
        // ratio 0x10000 already overflows 32.
        const int64_t scaled = (int64_t(listHeight) * group->GetHeightRatio() + 0x8000) >> 16;
        group->SetRowHeight(int32_t(scaled), true);
    }
    RefreshCellHeight();
}

void LIST_ROW_CURSOR::SetDragState(int32_t source, int32_t gap) {
    dragSource_ = source;
    dropGap_ = gap;
    // Source and gap both enter into the entry numbering, so the total has to be counted again; -1
    // stands for none.
    dirty_ = true;
}

// --- Property bindings ---

bool LIST_ROW_CURSOR::BindProperty(LIST_ROW_GROUP* group, uint32_t atom, const VARIANT& value,
                                   KVUI_NAMESPACE* nameSpace) {
    const uint8_t type = value.GetType();
    // False means that the value is no expression to bind. A binding already set for the property
    // then stays as it was.
    if (type != VT_CODE && type != VT_MODEL && type != VT_MODEL_PATH) return false;
    // Keeps one binding at most for each group and property, so that two do not set the same
    // property in turn.
    RemovePropertyBinding(group, atom);
    auto binding = std::make_unique<GROUP_PROPERTY_BINDING>(group, atom);
    if (type == VT_CODE) {
        binding->SetExpression(value.GetList(), nameSpace, false);
    } else {
        binding->SetModelExpression(value);
    }
    bindings_.push_back(std::move(binding));
    if (attached_) bindings_.back()->Attach();
    return true;
}

void LIST_ROW_CURSOR::RemovePropertyBinding(const LIST_ROW_GROUP* group, uint32_t atom) {
    for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
        if ((*it)->GetGroup() == group && (*it)->GetProperty() == atom) {
            // Erasing invalidates the iterator, hence the return at once; BindProperty sees to it
            // that there is no second match.
            bindings_.erase(it);
            return;
        }
    }
}

// The cursor keeps ownership of the result, which lives until its binding is removed or replaced,
// or the groups are cleared.
GROUP_PROPERTY_BINDING* LIST_ROW_CURSOR::FindPropertyBinding(const LIST_ROW_GROUP* group, uint32_t atom) const {
    for (const auto& binding : bindings_) {
        if (binding->GetGroup() == group && binding->GetProperty() == atom) return binding.get();
    }
    return nullptr;
}

void LIST_ROW_CURSOR::ClearPropertyBindings() { bindings_.clear(); }
