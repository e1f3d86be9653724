/*
 * Routes each attribute of a row group's description either to a cursor binding or to the group
 * itself.
 */
#include "ui/lists/rows/row_group_applier.h"

#include "basic/variant.h"
#include "ui/lists/rows/list_row_cursor.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/lists/rows/row_group_atoms.h"

bool ROW_GROUP_DEF_ATTRIBUTE_APPLIER::Apply(const ATTRIBUTE_CELL& cell) {
    const uint8_t type = cell.value.GetType();
    if (RowGroupAtoms().IsGroupProperty(cell.atom)) {
        if (type == VT_CODE) {
            if (LIST_ROW_CURSOR* cursor = group_.GetCursor()) cursor->BindProperty(&group_, cell.atom, cell.value, GetScope());
            return true;
        }
        // Returning before SetProperty leaves the group's setting as it was, while the attribute
        // still counts as applied.
        if (type == VT_MODEL || type == VT_MODEL_PATH) return true;
    }
    group_.SetProperty(cell.atom, cell.value);
    return true;
}

void ROW_GROUP_DEF_ATTRIBUTE_APPLIER::RemoveBinding(uint32_t property) { group_.RemoveBinding(property); }
