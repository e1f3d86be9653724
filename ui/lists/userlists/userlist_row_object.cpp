/*
 * Gives scripts access to one row of a user list, through reads and writes by column name and a
 * walk over the columns. The object either borrows a row that the list owns or owns a detached
 * one. Access to cells goes through FindRow first, so a borrowed row that has died is noticed
 * there and not dereferenced. The iterator does the same on its steps.
 */
#include "ui/lists/userlists/userlist_row_object.h"

#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_row.h"

#include <new>

namespace {

class ROW_ITERATOR : public MEMBER_ITERATOR {
public:
    explicit ROW_ITERATOR(USERLIST_ROW_OBJECT& object) : object_(&object), owner_(object) {}
    // The row is looked up anew at each call, so a walk simply ends when the list removes the row
    // between two steps.
    bool HasItem() override {
        const USERLIST_ROW* row = owner_.FindRow();
        return row != nullptr && index_ < row->GetColumns().GetCount();
    }
    void Key(uint32_t& atom) override { atom = HasItem() ? owner_.FindRow()->GetColumns().GetAtom(index_) : 0; }
    void Current(VARIANT& out) override {
        if (HasItem()) {
            out.SetPointer(owner_.FindRow()->GetCell(index_));
        } else {
            out.SetNil();
        }
    }
    bool Next() override {
        if (HasItem()) ++index_;
        return HasItem();
    }

private:
    DYNAMIC_OBJECT_REF object_;
    USERLIST_ROW_OBJECT& owner_;
    int32_t index_ = 0;
};

}  // namespace

USERLIST_ROW_OBJECT::USERLIST_ROW_OBJECT(USERLIST& list, USERLIST_ROW& row)
    : DYNAMIC_OBJECT(KIND), list_(&list), row_(&row), rowAlive_(row.GetLifeToken()) {}

// row_ is declared before owned_, so row.get() is read before the move empties the pointer.
// rowAlive_ stays empty here, and FindRow goes by owned_ instead.
USERLIST_ROW_OBJECT::USERLIST_ROW_OBJECT(USERLIST& list, std::unique_ptr<USERLIST_ROW> row)
    : DYNAMIC_OBJECT(KIND), list_(&list), row_(row.get()), owned_(std::move(row)) {}

// The own row goes before the list's reference: its columns are the list's.
USERLIST_ROW_OBJECT::~USERLIST_ROW_OBJECT() { owned_.reset(); }

bool USERLIST_ROW_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    // These two answers need no living row, so RowObjectOf still recognises an object whose row is
    // gone.
    switch (member) {
    case ATOM_PRIVATE_CONTAINER_TAG:
        out.SetInt(2);
        return true;
    case ATOM_PRIVATE_USERLIST_ROW:
        out.SetRawPointer(this);
        return true;
    default:
        break;
    }
    const USERLIST_ROW* row = FindRow();
    if (row == nullptr) return false;
    switch (member) {
    case ATOM_META_WHICH:
        out.SetRawPointer(row_);
        return true;
    case ATOM_META_LEN:
        out.SetInt(row->GetColumns().GetCount());
        return true;
    default:
        break;
    }
    const int32_t column = row->GetColumns().FindByAtom(member);
    if (column < 0) return false;
    out.SetPointer(row->GetCell(column));
    return true;
}

bool USERLIST_ROW_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    const USERLIST_ROW* row = FindRow();
    if (row == nullptr) return false;
    const int32_t column = row->GetColumns().FindByAtom(member);
    IMODEL* cell = row->GetCell(column);
    if (cell == nullptr) return false;
    value.StoreToValue(cell, false);
    return true;
}

MEMBER_ITERATOR* USERLIST_ROW_OBJECT::CreateIterator() { return new (std::nothrow) ROW_ITERATOR(*this); }
