// LIST_VIEW: a view of a `views` tag: the rows of a source list model,
// filtered and sorted by the view's functions ("filter" and "sort_by": UI
// expressions over the rows, or script functions). List elements reach it
// through its model part, the list adapter, whose rows are the view's and
// whose current row and members are the source's; a change of the source
// (while "auto_refresh" is on, as it is at first), or of a model an
// expression function read, collects the rows again.
//
// Scripts read "__len" and the rows by number, call "get_index"(value)
// and "refresh"(), and set "filter", "sort_by" and "auto_refresh". Main
// thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/description/markup/view_functions.h"
#include "ui/description/markup/view_list_adapter.h"

#include <cstdint>
#include <memory>

class ILIST_MODEL;
class VARIANT;

class LIST_VIEW : public DYNAMIC_OBJECT, public REFRESHABLE_VIEW {
public:
    static constexpr uint32_t KIND = 6;

    LIST_VIEW();

    // The source list (null: none), which may die first; the rows are
    // collected again.
    void SetSource(ILIST_MODEL* source);
    ILIST_MODEL* GetSource() const { return adapter_ != nullptr ? adapter_->GetUnderlying() : nullptr; }
    // The function replaces the view's filter (or comparison), destroying
    // the old one, and the rows are collected again.
    void SetFunction(std::unique_ptr<VIEW_FUNCTION> function, bool comparison);
    VIEW_FUNCTION* GetFilter() const { return filter_.get(); }
    VIEW_FUNCTION* GetComparison() const { return comparison_.get(); }

    // The source's rows that the filter accepts, sorted by the comparison
    // (in a stable order, whatever it answers); the viewers are told.
    // Nothing without a source.
    void Refresh() override;
    int32_t GetSize() const { return adapter_ != nullptr ? adapter_->GetSize() : 0; }

    // On: a change of the source refreshes the view; off: the view leaves
    // the source's viewers and keeps its rows until "refresh". The same
    // value again does nothing.
    void SetAutoRefresh(bool on);
    bool IsAutoRefresh() const { return autoRefresh_; }

    // The list adapter; null without a source.
    IMODEL* GetModel() override { return adapter_.get(); }
    // "__len": the number of rows; a number n: row n.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // "filter" and "sort_by": an expression text, a callable object, or a
    // name of one in the UI's global namespace; other values change
    // nothing. "auto_refresh": the value's truth.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // "get_index"(value): the first row equal to it, or -1 (also with
    // another number of arguments); "refresh"().
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

protected:
    ~LIST_VIEW() override;

private:
    std::unique_ptr<VIEW_FUNCTION> filter_;
    std::unique_ptr<VIEW_FUNCTION> comparison_;
    std::unique_ptr<VIEW_LIST_ADAPTER> adapter_;
    bool autoRefresh_ = true;
};
