// The script objects of the views. Each holds the view's list by reference
// count.
// - USERLIST_VIEW_OBJECT, every view's: a number n reads as the row object
//   of the view's row n (negative n counts from the end; outside:
//   nothing); "__len" and "size" give the number of the view's rows;
//   methods "__getitem"(index, count), "get_index"(values...) (positions
//   in this view, or -1) and "refresh"(); it enumerates the view's rows.
// - USERLIST_SELECTION_OBJECT, the selection view's: also the array
//   methods and row writes of the list, applied to the selection; their
//   rows are row objects of the same list.
// - USERLIST_SORTED_VIEW_OBJECT, the sorted view's: writing "sort_by" and
//   "auto_refresh" sets them, "cmp" is taken and ignored, "auto_refresh"
//   reads as an integer.
// Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>
#include <vector>

class USERLIST;
class USERLIST_ROW;
class USERLIST_SELECTED_VIEW;
class USERLIST_SORTED_VIEW;
class USERLIST_VIEW;
template <class KIND>
class PROPERTY_TABLE;

class USERLIST_VIEW_OBJECT : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // The view belongs to the list; one reference held by the caller.
    USERLIST_VIEW_OBJECT(USERLIST& list, USERLIST_VIEW& view);

    USERLIST_VIEW& GetView() const { return view_; }
    USERLIST& GetList() const;

    bool GetProperty(uint32_t member, VARIANT& out) override;
    // The names GetProperty answers after the private members.
    static const PROPERTY_TABLE<USERLIST_VIEW_OBJECT>& Properties();
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // {number atom of i, row object of the view's row i} for every row.
    MEMBER_ITERATOR* CreateIterator() override;

private:
    DYNAMIC_OBJECT_REF list_;
    USERLIST_VIEW& view_;
};

class USERLIST_SELECTION_OBJECT : public USERLIST_VIEW_OBJECT {
public:
    USERLIST_SELECTION_OBJECT(USERLIST& list, USERLIST_SELECTED_VIEW& view);

    // A number n: the row object written replaces the selection's row n;
    // any other value removes it.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

private:
    // The list rows the arguments from `first` on name (row objects and
    // row models); others, rows of other lists and detached rows are
    // skipped.
    std::vector<USERLIST_ROW*> RowsOf(CALL_ARGS& frame, int32_t first);

    USERLIST_SELECTED_VIEW& selection_;
};

class USERLIST_SORTED_VIEW_OBJECT : public USERLIST_VIEW_OBJECT {
public:
    USERLIST_SORTED_VIEW_OBJECT(USERLIST& list, USERLIST_SORTED_VIEW& view);

    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // "sort_by", "auto_refresh" and "cmp" (taken, ignored), before the
    // view's own.
    static const PROPERTY_TABLE<USERLIST_SORTED_VIEW_OBJECT>& Properties();

private:
    USERLIST_SORTED_VIEW& sorted_;
};
