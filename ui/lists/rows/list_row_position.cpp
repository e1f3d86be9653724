/*
 * Resolves a stored seek result back to its group and, through the group, to its model. The
 * methods ask GroupOf first and fall back to 0, -1, nil or no action when there is no group.
 * ModelIndex converts the row's place to an item index, and NotifyCurrent and GetItemValue build
 * on it.
 */
#include "ui/lists/rows/list_row_position.h"

#include "basic/variant.h"
#include "databind/ilist_model.h"
#include "ui/lists/rows/list_row_cursor.h"
#include "ui/lists/rows/list_row_group.h"

namespace {

const LIST_ROW_GROUP* GroupOf(const LIST_ROW_POSITION& position) {
    if (!position.IsValid() || position.cursor == nullptr) return nullptr;
    if (position.groupIndex >= position.cursor->GetGroupCount()) return nullptr;
    return position.cursor->GetGroup(position.groupIndex);
}

}  // namespace

int32_t LIST_ROW_POSITION::RowHeight() const {
    const LIST_ROW_GROUP* group = GroupOf(*this);
    if (group == nullptr) return 0;
    if (IsOnSeparator() && group->FindSeparatorGroup() != nullptr) return group->FindSeparatorGroup()->GetRowHeight();
    return group->GetRowHeight();
}

int32_t LIST_ROW_POSITION::ModelIndex() const {
    const LIST_ROW_GROUP* group = GroupOf(*this);
    if (group == nullptr || IsOnSeparator()) return -1;
    int32_t passed = 0;
    if (const LIST_SEPARATOR_GROUP* separators = group->FindSeparatorGroup()) {
        const int32_t count = group->SeparatorsUpTo(group->ShownCount());
        // indexInGroup counts separators as well as items, so the separators passed are taken off.
        // With place 5 and 2 separators before it the item is at place 3, and in a reversed group
        // showing 10 items its index is 10 - 1 - 3 = 6.
        const SEPARATOR_HIT hit =
            LIST_ROW_CURSOR::FindSeparatorAtRow(separators->GetEntries().data(), 0, indexInGroup, 0, count);
        if (hit.found) return -1;
        passed = hit.index;
    }
    const int32_t place = indexInGroup - passed;
    return group->IsReversed() ? group->ShownCount() - 1 - place : place;
}

void LIST_ROW_POSITION::NotifyCurrent() const {
    const LIST_ROW_GROUP* group = GroupOf(*this);
    if (group == nullptr) return;
    LIST_SEPARATOR_GROUP* separators = group->FindSeparatorGroup();
    if (IsOnSeparator()) {
        if (separators != nullptr && separator != nullptr) {
            // The index is a pointer distance, so separator must still point into this group's
            // entry array.
            separators->SetCurrent(int32_t(separator - separators->GetEntries().data()));
        }
        return;
    }
    if (ILIST_MODEL* model = group->GetListModel()) model->SetCurrentIndex(ModelIndex());
    if (separators != nullptr) separators->SetCurrent(-1);
}

void LIST_ROW_POSITION::GetItemValue(VARIANT& out) const {
    const LIST_ROW_GROUP* group = GroupOf(*this);
    const int32_t index = ModelIndex();
    ILIST_MODEL* model = group != nullptr ? group->GetListModel() : nullptr;
    if (model == nullptr || index < 0 || index >= model->GetSize()) {
        out.SetNil();
        return;
    }
    model->GetItemVariant(out, index);
}
