/*
 * Rebinds a cursor's row groups to a list of model paths, from the first group on.
 */
#include "ui/lists/rows/model_ref_list.h"

#include "databind/ilist_model.h"
#include "databind/model_path.h"
#include "ui/lists/rows/list_row_cursor.h"
#include "ui/lists/rows/list_row_group.h"

void ModelRefList_SetPaths(LIST_ROW_CURSOR& cursor, const std::vector<CSTRING>& names) {
    cursor.ReserveGroups(int32_t(names.size()));
    cursor.MarkDirty();
    // The bound is the group count, not the name count: with 3 groups and 1 name, groups 1 and 2
    // get an empty path and no model.
    for (int32_t i = 0; i < cursor.GetGroupCount(); ++i) {
        LIST_ROW_GROUP* group = cursor.GetGroup(i);
        const CSTRING path = size_t(i) < names.size() ? names[size_t(i)] : CSTRING();
        group->SetModelPath(path);
        cursor.MarkDirty();
        IMODEL* model = nullptr;
        if (path.GetLength() > 0) model = FindModelByPath(path.GetText(), MODEL_KIND_LIST, 0);
        // The kind must match before the cast to ILIST_MODEL.
        group->SetListModel(model != nullptr && model->GetKind() == MODEL_KIND_LIST ? static_cast<ILIST_MODEL*>(model)
                                                                                    : nullptr);
    }
}
