// The view kinds beyond the plain view:
// - USERLIST_SELECTED_VIEW: the rows scripts put into it, in their order;
//   rows the list adds are not selected, rows it removes leave.
// - USERLIST_FLAG_VIEW: the rows whose bool flag cell is true, in list
//   order; it watches the flags, so a flag that changes refreshes it.
// - USERLIST_EXPR_VIEW: the rows for which an expression over a row object
//   ($1) is true, in list order; a change of any model the evaluations
//   read refreshes it.
// - USERLIST_SORTED_VIEW: the rows of the view it wraps (and owns),
//   sorted by one column; with auto-refresh on it watches the sort values
//   and sorts again when one changes. Its view members act on the sorted
//   rows it shows.
// Main thread only.
#pragma once

#include "databind/multi_viewer.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/lists/userlists/userlist_view.h"

#include <cstdint>
#include <memory>
#include <vector>

class VARIANT;

// A watcher whose change refreshes a view (the one the list holds for it).
class USERLIST_VIEW_WATCHER : public MULTI_VIEWER {
public:
    explicit USERLIST_VIEW_WATCHER(USERLIST_VIEW& view) : view_(view) {}
    void Update() override { view_.RefreshOuter(); }
    // Detaches and forgets every model.
    void Clear() { RemoveModel(nullptr); }

private:
    USERLIST_VIEW& view_;
};

class USERLIST_SELECTED_VIEW : public USERLIST_VIEW {
public:
    using USERLIST_VIEW::USERLIST_VIEW;

    void RowRemoved(USERLIST_ROW* row) override;
    void RowAdded(USERLIST_ROW*) override {}
    // Drops the rows the list no longer holds; the current index follows
    // its row.
    void Refresh() override;
    bool ShowsRow(USERLIST_ROW*) override { return false; }
    DYNAMIC_OBJECT* CreateScriptObject() override;

    // Replaces the selection's rows [start, start + count) (clamped as the
    // list's Splice) by the rows; the changed range is reported from start
    // to the end.
    void SpliceRows(int32_t start, int32_t count, const std::vector<USERLIST_ROW*>& rows);
};

class USERLIST_FLAG_VIEW : public USERLIST_VIEW {
public:
    // Column -1: every row.
    USERLIST_FLAG_VIEW(USERLIST& list, int32_t flagColumn);
    ~USERLIST_FLAG_VIEW() override;

    void RowRemoved(USERLIST_ROW* row) override;
    void RowAdded(USERLIST_ROW* row) override;
    void Refresh() override;
    // No flag column, no cell, or a cell that is no bool: true. A bool
    // cell is watched and decides.
    bool ShowsRow(USERLIST_ROW* row) override;

    int32_t GetFlagColumn() const { return flagColumn_; }
    const USERLIST_VIEW_WATCHER& GetWatcher() const { return watcher_; }

protected:
    // Whether the row's flag lets it show (as ShowsRow); with `watch` a
    // bool flag is watched.
    bool FlagAllows(USERLIST_ROW* row, bool watch);
    USERLIST_VIEW_WATCHER& MutableWatcher() { return watcher_; }

private:
    // The bool model of the row's flag cell, or null.
    IMODEL* FlagModel(USERLIST_ROW* row) const;

    int32_t flagColumn_;
    USERLIST_VIEW_WATCHER watcher_;
};

class USERLIST_EXPR_VIEW : public USERLIST_VIEW {
public:
    // A bound copy of the compiled expression.
    USERLIST_EXPR_VIEW(USERLIST& list, const VARIANT_LIST* code);
    ~USERLIST_EXPR_VIEW() override;

    void RowAdded(USERLIST_ROW* row) override;
    void Refresh() override;
    // Evaluates the expression for the row; the models it reads are
    // watched.
    bool ShowsRow(USERLIST_ROW* row) override;
    const EXPRESSION_BINDING& GetBinding() const { return binding_; }

private:
    class BINDING : public EXPRESSION_BINDING {
    public:
        explicit BINDING(USERLIST_VIEW& view) : view_(view) {}
        void Update() override;

    private:
        USERLIST_VIEW& view_;
    };

    BINDING binding_;
};

class USERLIST_SORTED_VIEW : public USERLIST_VIEW {
public:
    // Takes the wrapped view over; no sort definition; auto-refresh on.
    USERLIST_SORTED_VIEW(USERLIST& list, std::unique_ptr<USERLIST_VIEW> wrapped);
    ~USERLIST_SORTED_VIEW() override;

    void RowRemoved(USERLIST_ROW* row) override;
    void RowAdded(USERLIST_ROW* row) override;
    void Refresh() override;
    bool ShowsRow(USERLIST_ROW* row) override { return wrapped_->ShowsRow(row); }
    DYNAMIC_OBJECT* CreateScriptObject() override;

    // The sort definition from a value: a column name (ascending), or
    // {name, direction atom} ("descending" sorts descending). A value that
    // names no column keeps the earlier definition.
    void SetSortBy(const VARIANT& value);
    // On: refreshes at once. Off: stops watching the sort values. The
    // same value again does nothing.
    void SetAutoRefresh(bool on);
    bool GetAutoRefresh() const { return autoRefresh_; }
    int32_t GetSortColumn() const { return sortColumn_; }
    bool IsDescending() const { return descending_; }
    USERLIST_VIEW& GetWrapped() const { return *wrapped_; }
    const USERLIST_VIEW_WATCHER& GetWatcher() const { return watcher_; }

private:
    // The wrapped view's rows, sorted; the current row stays current.
    void Sort();
    IMODEL* SortModel(USERLIST_ROW* row) const;

    std::unique_ptr<USERLIST_VIEW> wrapped_;
    USERLIST_VIEW_WATCHER watcher_;
    int32_t sortColumn_ = -1;
    bool descending_ = false;
    bool autoRefresh_ = true;
};
