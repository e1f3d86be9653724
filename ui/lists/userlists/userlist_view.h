// USERLIST_VIEW: a view of a user list, the list model (kind 13) that list
// elements show: some of the list's rows (borrowed) in some order, with a
// current row. The list tells its views of every change through the view
// operations (a row added, a row about to be removed, the rows changed
// wholesale); each view kind keeps its rows by its own rule. The base is
// the plain view: all rows of the list, in list order.
//
// Member lookup, in this order: the view's member map (views, call models
// and the view itself as "list", entered by the list); the members every
// list model has ("current", "index", "size" ...); '@' with an integer,
// "first" or "last"; then LookupMember, which hands the name to the list.
//
// A view belongs to its list and dies with it. Main thread only.
#pragma once

#include "databind/list_model.h"
#include "databind/model_node.h"

#include <cstdint>
#include <vector>

class DYNAMIC_OBJECT;
class USERLIST;
class USERLIST_ROW;

class USERLIST_VIEW : public LIST_MODEL_BASE {
public:
    // The list outlives the view.
    explicit USERLIST_VIEW(USERLIST& list);
    ~USERLIST_VIEW() override;

    // --- What the list tells its views ---
    // The list is about to destroy the row: the view lets go of it (its
    // first occurrence) and notifies.
    virtual void RowRemoved(USERLIST_ROW* row);
    // The list appended the row: the view takes it when it shows it.
    virtual void RowAdded(USERLIST_ROW* row);
    // The list's rows changed wholesale: the rows are rebuilt; the current
    // row stays current at its new place when the view still shows it.
    virtual void Refresh();

    // --- Members ---
    // Enters the model under the name in the member map, borrowed or
    // owned (an owned model is destroyed with the view).
    virtual void SetMember(const char* name, IMODEL* model);
    virtual void SetOwnedMember(const char* name, IMODEL* model);
    // The member map's entry of that name, or null.
    IMODEL* FindMember(const char* name, int32_t length) const { return members_.FindChild(name, length); }
    // The list-model face (the view itself); null for a view that shows
    // no rows to list elements.
    virtual ILIST_MODEL* GetListFace() { return this; }
    // A new script object for the view; the caller takes its one
    // reference. Null for a view that scripts do not see.
    virtual DYNAMIC_OBJECT* CreateScriptObject();
    USERLIST& GetList() const { return userList_; }
    // The view's row at the current index; null when there is none.
    virtual USERLIST_ROW* GetCurrentRow();
    // Names the view's own members and the list model's do not know: the
    // view members (made on first lookup, kept in the member map), then
    // the list's.
    virtual IMODEL* LookupMember(int32_t kind, const char* name, int32_t length);
    // Whether the view shows the row (every row, for the plain view).
    virtual bool ShowsRow(USERLIST_ROW* row);

    // --- The view members "move_item", "move_current" and "remove" ---
    // The view's row at index moves in the list to the place of the view's
    // row at index + delta; nothing unless both are positions of the view
    // and delta is not 0.
    void MoveItem(int32_t index, int32_t delta);
    void MoveCurrent(int32_t delta) { MoveItem(GetCurrentIndex(), delta); }
    // Removes the view's row at index (-1: the current one) from the list;
    // nothing outside the view.
    void RemoveAt(int32_t index);

    // --- Wrapping ---
    // The view that stands in the list for this one (a sorted view around
    // it), which a change this view watches refreshes; null: itself.
    void SetOuter(USERLIST_VIEW* outer) { outer_ = outer; }
    // Refreshes the view the list holds for this one.
    void RefreshOuter();
    // While suppressed, the view's all-items notices are dropped.
    void Suppress(bool on) { suppressed_ += on ? 1 : -1; }

    uint32_t GetNameAtom() const { return nameAtom_; }
    void SetNameAtom(uint32_t atom) { nameAtom_ = atom; }
    const std::vector<USERLIST_ROW*>& GetRows() const { return rows_; }
    // The position of the row among the view's rows, or -1.
    int32_t IndexOf(const USERLIST_ROW* row) const;

    // --- The list model ---
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    IMODEL* GetOwnMember(int32_t kind, const char* name, int32_t length) override;
    int32_t GetSize() override { return int32_t(rows_.size()); }
    IMODEL* GetItemModel(int32_t index) override;
    void* GetItem(int32_t index) override { return GetItemModel(index); }

protected:
    // Tells the list model's viewers that every item changed.
    void NotifyAll();
    std::vector<USERLIST_ROW*>& MutableRows() { return rows_; }

private:
    USERLIST& userList_;
    USERLIST_VIEW* outer_ = nullptr;
    int32_t suppressed_ = 0;
    uint32_t nameAtom_ = 0;
    MODEL_NODE members_;
    std::vector<USERLIST_ROW*> rows_;
};
