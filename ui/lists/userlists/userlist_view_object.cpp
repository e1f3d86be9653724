#include "ui/lists/userlists/userlist_view_object.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_row_object.h"
#include "ui/lists/userlists/userlist_view.h"

namespace {

uint32_t RefreshAtom() {
    static const uint32_t atom = GetGlobalAtomTable()->Intern("refresh", false);
    return atom;
}

}  // namespace

USERLIST_VIEW_OBJECT::USERLIST_VIEW_OBJECT(USERLIST& list, USERLIST_VIEW& view)
    : DYNAMIC_OBJECT(KIND), list_(&list), view_(view) {}

bool USERLIST_VIEW_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    switch (member) {
    case ATOM_PRIVATE_CONTAINER_TAG:
        out.SetInt(1);
        return true;
    case ATOM_PRIVATE_USERLIST_VIEW:
        out.SetRawPointer(this);
        return true;
    case ATOM_META_WHICH:
        out.SetRawPointer(&view_);
        return true;
    case ATOM_META_LEN:
    case ATOM_SIZE:
        out.SetInt(view_.GetSize());
        return true;
    default:
        break;
    }
    if (member < ATOM_TABLE::FIRST_NUMBER_ID || member > ATOM_TABLE::LAST_NUMBER_ID) return false;
    int32_t index = ATOM_TABLE::AtomToNumber(member);
    if (index < 0) index += view_.GetSize();
    if (index < 0 || index >= view_.GetSize()) return false;
    auto* row = new USERLIST_ROW_OBJECT(static_cast<USERLIST&>(*list_.Get()), *view_.GetRows()[size_t(index)]);
    out.SetObject(row);
    row->Release();
    return true;
}

int32_t USERLIST_VIEW_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == RefreshAtom()) {
        view_.Refresh();
        return 0;
    }
    return DYNAMIC_OBJECT::CallMethod(member, frame);
}
