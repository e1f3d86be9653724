/*
 * Lets scripts read and change userlist views by turning member reads, writes, method calls and
 * enumeration into calls on the view. Each object holds a counted reference to the list but only a
 * plain one to the view, which belongs to that list. Row objects are made afresh for each read.
 * The selection and sorted objects try their own members first and pass the rest to the base
 * object, and the selection's changes all end in SpliceRows, which does the clamping and
 * notifying.
 */
#include "ui/lists/userlists/userlist_view_object.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/elements/property_table.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_row_object.h"
#include "ui/lists/userlists/userlist_script_args.h"
#include "ui/lists/userlists/userlist_view.h"
#include "ui/lists/userlists/userlist_view_kinds.h"

#include <new>

using namespace userlist_args;

namespace {

const NAMED_ATOM g_refresh("refresh");

// The view's rows as {number atom of i, row object of row i}, read from
// the view as it is at each step; the list stays alive meanwhile.
class VIEW_ROWS_ITERATOR : public MEMBER_ITERATOR {
public:
    VIEW_ROWS_ITERATOR(USERLIST& list, USERLIST_VIEW& view) : list_(&list), rows_(list), view_(view) {}
    // The size is asked for at every call, so a view that shrinks during the enumeration ends it
    // instead of leaving the index past the end.
    bool HasItem() override { return index_ < view_.GetSize(); }
    void Key(uint32_t& atom) override { atom = HasItem() ? ATOM_TABLE::NumberToAtom(index_) : 0; }
    void Current(VARIANT& out) override {
        if (!HasItem()) {
            out.SetNil();
            return;
        }
        auto* object = new USERLIST_ROW_OBJECT(rows_, *view_.GetRows()[size_t(index_)]);
        out.SetObject(object);
        // The out value keeps its own reference; this drops the one from new.
        object->Release();
    }
    // The iterator starts on row 0, so the first row is read before Next is called. Once past the
    // end, the index stays where it is.
    bool Next() override {
        if (HasItem()) ++index_;
        return HasItem();
    }

private:
    DYNAMIC_OBJECT_REF list_;
    USERLIST& rows_;
    USERLIST_VIEW& view_;
    int32_t index_ = 0;
};

}  // namespace

// --- USERLIST_VIEW_OBJECT ---

USERLIST_VIEW_OBJECT::USERLIST_VIEW_OBJECT(USERLIST& list, USERLIST_VIEW& view)
    : DYNAMIC_OBJECT(KIND), list_(&list), view_(view) {}

// The cast holds because the constructor puts nothing but a USERLIST into list_.
USERLIST& USERLIST_VIEW_OBJECT::GetList() const { return static_cast<USERLIST&>(*list_.Get()); }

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
    default:
        break;
    }
    if (Properties().Get(*this, member, out)) return true;
    if (member < ATOM_TABLE::FIRST_NUMBER_ID || member > ATOM_TABLE::LAST_NUMBER_ID) return false;
    int32_t index = ATOM_TABLE::AtomToNumber(member);
    // In a view of 5 rows, -1 becomes 4 and -5 becomes 0, while -6 becomes -1 and is turned down
    // by the check below.
    if (index < 0) index += view_.GetSize();
    if (index < 0 || index >= view_.GetSize()) return false;
    auto* row = new USERLIST_ROW_OBJECT(GetList(), *view_.GetRows()[size_t(index)]);
    out.SetObject(row);
    row->Release();
    return true;
}

const PROPERTY_TABLE<USERLIST_VIEW_OBJECT>& USERLIST_VIEW_OBJECT::Properties() {
    using O = USERLIST_VIEW_OBJECT;
    // Serves both names; neither entry has a setter.
    constexpr auto getSize = [](O& e, VARIANT& out) { out.SetInt(e.view_.GetSize()); };
    static const PROPERTY<O> entries[] = {
        {"__len", ATOM_META_LEN, PROPERTY_TYPE::INT, getSize, nullptr, nullptr},
        {"size", ATOM_SIZE, PROPERTY_TYPE::INT, getSize, nullptr, nullptr},
    };
    static const PROPERTY_TABLE<O> table(entries);
    return table;
}

MEMBER_ITERATOR* USERLIST_VIEW_OBJECT::CreateIterator() {
    // Gives null when memory runs out, so the caller has to check.
    return new (std::nothrow) VIEW_ROWS_ITERATOR(GetList(), view_);
}

// The return value is the number of results pushed on the stack. "refresh" pushes none, and
// "get_index" pushes one for each argument.
int32_t USERLIST_VIEW_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == g_refresh.Get()) {
        view_.Refresh();
        return 0;
    }
    if (member == kGetItem.Get()) return GetItems(GetList(), frame, view_.GetRows());
    if (member == kGetIndex.Get()) {
        const int32_t count = frame.count;
        for (int32_t i = 0; i < count; ++i) {
            USERLIST_ROW* row = ListRowOf(GetList(), frame.GetArg(i));
            // An argument that names no row of this list still pushes -1, which keeps results and
            // arguments in step: for a row at position 2 and an unknown value, 2 and -1 are
            // pushed.
            frame.stack->PushInt(row != nullptr ? view_.IndexOf(row) : -1);
        }
        return count;
    }
    return DYNAMIC_OBJECT::CallMethod(member, frame);
}

// --- USERLIST_SELECTION_OBJECT ---

USERLIST_SELECTION_OBJECT::USERLIST_SELECTION_OBJECT(USERLIST& list, USERLIST_SELECTED_VIEW& view)
    : USERLIST_VIEW_OBJECT(list, view), selection_(view) {}

std::vector<USERLIST_ROW*> USERLIST_SELECTION_OBJECT::RowsOf(CALL_ARGS& frame, int32_t first) {
    return CollectRows(GetList(), frame, first);
}

// The value is wrapped as a call with one argument, so RowsOf judges it as it would a method
// argument. If it names no row of this list, rows stays empty and the splice only removes: a nil
// written to row 2 of 4 leaves 3 rows.
bool USERLIST_SELECTION_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    if (member < ATOM_TABLE::FIRST_NUMBER_ID || member > ATOM_TABLE::LAST_NUMBER_ID) return false;
    std::vector<USERLIST_ROW*> rows;
    if (value.GetType() == VT_OBJECT) {
        VARIANT_ARRAY stack;
        stack.AddCopy(value);
        CALL_ARGS frame(&stack, 0, 1, -1);
        rows = RowsOf(frame, 0);
    }
    selection_.SpliceRows(ATOM_TABLE::AtomToNumber(member), 1, rows);
    return true;
}

int32_t USERLIST_SELECTION_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const int32_t size = selection_.GetSize();
    for (const NAMED_ATOM& append : kAppendNames) {
        if (member == append.Get()) {
            // A splice at the end that removes nothing is an append.
            selection_.SpliceRows(size, 0, RowsOf(frame, 0));
            return 0;
        }
    }
    // A nil index leaves the preset size in place, so inserting at nil appends. An index that is
    // neither an integer nor nil makes the methods below do nothing.
    int32_t index = size;
    const bool indexGiven = GetInteger(frame, 0, index) || IsNil(frame, 0);
    if (member == kInsert.Get()) {
        if (indexGiven) selection_.SpliceRows(index, 0, RowsOf(frame, 1));
        return 0;
    }
    if (member == kRemove.Get()) {
        if (!indexGiven || frame.count > 2) return 0;
        int32_t count = 1;
        // A nil count removes everything from the index on. With two arguments, a second one that
        // is neither nil nor an integer removes nothing.
        if (IsNil(frame, 1)) count = USERLIST::TO_END;
        else if (frame.count == 2 && !GetInteger(frame, 1, count)) return 0;
        selection_.SpliceRows(index, count, {});
        return 0;
    }
    if (member == kSplice.Get()) {
        if (!indexGiven) return 0;
        int32_t count = USERLIST::TO_END;
        // The count may be left out, so the second argument decides where the rows begin.
        // splice(1, 2, a) replaces rows 1 and 2 by a; splice(1, a) takes a as a row already and
        // replaces everything from row 1 on.
        int32_t rows = 1;
        if (GetInteger(frame, 1, count) || IsNil(frame, 1)) rows = 2;
        if (IsNil(frame, 1)) count = USERLIST::TO_END;
        selection_.SpliceRows(index, count, RowsOf(frame, rows));
        return 0;
    }
    if (member == kSpliceOne.Get()) {
        if (indexGiven) selection_.SpliceRows(index, 1, RowsOf(frame, 1));
        return 0;
    }
    if (member == kClear.Get()) {
        selection_.SpliceRows(0, USERLIST::TO_END, {});
        return 0;
    }
    // Reading methods such as "get_index" and "refresh" are handled by the base object.
    return USERLIST_VIEW_OBJECT::CallMethod(member, frame);
}

// --- USERLIST_SORTED_VIEW_OBJECT ---

USERLIST_SORTED_VIEW_OBJECT::USERLIST_SORTED_VIEW_OBJECT(USERLIST& list, USERLIST_SORTED_VIEW& view)
    : USERLIST_VIEW_OBJECT(list, view), sorted_(view) {}

bool USERLIST_SORTED_VIEW_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    // The sorted view's own table is asked first, and the base is reached only when it has no
    // answer.
    return Properties().Get(*this, member, out) || USERLIST_VIEW_OBJECT::GetProperty(member, out);
}

bool USERLIST_SORTED_VIEW_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value) || USERLIST_VIEW_OBJECT::SetProperty(member, value);
}

const PROPERTY_TABLE<USERLIST_SORTED_VIEW_OBJECT>& USERLIST_SORTED_VIEW_OBJECT::Properties() {
    using O = USERLIST_SORTED_VIEW_OBJECT;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    static const PROPERTY<O> entries[] = {
        {"sort_by", 0, T::TEXT, nullptr,
         [](O& e, uint32_t, V v) {
             // The write counts as done even when the value names no column and the earlier
             // definition stays. The rows move only at a later refresh or when a row is added.
             e.sorted_.SetSortBy(v);
             return true;
         },
         nullptr},
        {"auto_refresh", 0, T::BOOL, [](O& e, VARIANT& out) { out.SetInt(e.sorted_.GetAutoRefresh() ? 1 : 0); },
         [](O& e, uint32_t, V v) {
             e.sorted_.SetAutoRefresh(v.ToBool());
             return true;
         },
         nullptr},
        // Taken and ignored.
        {"cmp", 0, T::HANDLER, nullptr, [](O&, uint32_t, V) { return true; }, nullptr},
    };
    static const PROPERTY_TABLE<O> table(entries);
    return table;
}
