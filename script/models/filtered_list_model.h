// FILTERED_LIST_MODEL: a list model that shows the rows of another list
// model, its source, that pass a row filter, optionally in an order of its
// own, and keeps its current row and the source's on the same row.
//
// The filtered rows live in a result list of records {source index, row
// model}; viewers of the filtered list are kept by the result list. Two
// watchers join the lists: the source watcher re-filters when the source
// notifies or its current index moves, and the result watcher hands the
// filtered current row to the source. Each clears the other's enable byte
// while it works, so neither list's own notifications travel back.
//
// Without a sorter a re-filtering visits only the source's changed range.
// The source is not owned; a source that is destroyed is dropped as if the
// list had been given none. Main thread only.
#pragma once

#include "databind/list_model.h"
#include "kvcore/interface/callback_object.h"
#include "script/models/weak_model_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

class FILTERED_LIST_MODEL;
class LIST_CALLBACK_VIEWER;

// Decides per source row (the row's model) whether it is shown.
class LIST_ROW_FILTER {
public:
    virtual ~LIST_ROW_FILTER() = default;
    // Before a pass over count source rows.
    virtual void Begin(int32_t count) = 0;
    virtual bool Accept(IMODEL* row) = 0;
    virtual void End() = 0;
};

// Orders the shown rows: true when a goes before b.
class LIST_ROW_ORDER {
public:
    virtual ~LIST_ROW_ORDER() = default;
    virtual bool Before(IMODEL* a, IMODEL* b) = 0;
};

// One shown row. The model is held weakly: a row destroyed by a row edit
// (which notifies nothing) reads as no model until the next re-filtering.
struct FILTERED_ROW {
    FILTERED_LIST_MODEL* owner;
    int32_t sourceIndex;
    WEAK_MODEL_REF model;
};

// The list of shown rows; it keeps the viewers of its filtered list.
class FILTERED_LIST_RESULT : public LIST_MODEL_BASE {
public:
    explicit FILTERED_LIST_RESULT(FILTERED_LIST_MODEL* owner) : owner_(owner) {}
    // Tells its viewers that the filtered list is gone, then frees the rows.
    ~FILTERED_LIST_RESULT() override;

    int32_t GetSize() override { return static_cast<int32_t>(rows_.size()); }
    IMODEL* GetItemModel(int32_t index) override;
    // The record, or null.
    void* GetItem(int32_t index) override { return GetRecord(index); }
    FILTERED_ROW* GetRecord(int32_t index);

    std::vector<std::unique_ptr<FILTERED_ROW>>& Rows() { return rows_; }
    FILTERED_LIST_MODEL* GetOwner() const { return owner_; }

private:
    FILTERED_LIST_MODEL* owner_;
    std::vector<std::unique_ptr<FILTERED_ROW>> rows_;
};

class FILTERED_LIST_MODEL : public IMODELLIST_MODEL {
public:
    // Over the source (may be null); no filter, sorter or hook.
    explicit FILTERED_LIST_MODEL(IMODELLIST_MODEL* source);
    ~FILTERED_LIST_MODEL() override;

    // Viewers are kept by the result list.
    void AddViewer(VIEWER* viewer, bool updateNow) override;
    void RemoveViewer(VIEWER* viewer) override;
    // Nothing: the result list notifies.
    void NotifyViewers() override {}
    // "current" (the source's), "unfiltered" (the source and its members),
    // the result's members, then the source's for names not beginning '@'.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    // The source's answers; without a source: false, this list.
    bool IsValid() override;
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override { return nullptr; }

    int32_t GetSize() override;
    int32_t GetCurrentIndex() override;
    void SetCurrentIndex(int32_t index) override;
    // The whole list: the range is dropped.
    void NotifyItemsChanged(int32_t first, int32_t last) override;
    void NotifyAllItemsChanged() override;
    int32_t GetItemRange(int32_t* first, int32_t* last) override;
    // The shown row's model (null once that row was destroyed).
    IMODEL* GetItemModel(int32_t index) override;
    // The source's row at the record's source index.
    void* GetItem(int32_t index) override;
    // The source's row model that the shown row at index maps to, or null.
    IMODEL* GetSourceRowModel(int32_t index);
    // The source's current row.
    void* GetCurrentItem() override;

    // Replaces the hook run after the current row was handed to the source.
    void SetCurrentHook(std::unique_ptr<CALLBACK_OBJECT<void()>> hook);
    // Replaces the sorter and syncs the current row; does not re-filter.
    void SetSorter(std::unique_ptr<LIST_ROW_ORDER> order);
    // The filter is used, not owned.
    void SetFilter(LIST_ROW_FILTER* filter) { filter_ = filter; }

    IMODELLIST_MODEL* GetSource() const { return source_; }
    FILTERED_LIST_RESULT* GetResult() const { return result_.get(); }

    // Rebuilds the shown rows from the source's changed range (all rows
    // with a sorter) and notifies what changed.
    void Refilter();
    // The shown position of a source index: -1 for -1 or no rows; the
    // current row or a neighbour holding it; the last position for an
    // index at or past the last shown one; else the first shown row not
    // below it.
    int32_t FindFilteredPosition(int32_t sourceIndex);
    // The shown positions that a changed source range maps to.
    void MapSourceRange(int32_t first, int32_t last, int32_t* start, int32_t* end);
    // Hands the shown current row to the source, then runs the hook.
    void SyncCurrentToSource();

protected:
    // Makes the model the source when it is not already (its watcher's
    // binding re-filters at once); null re-filters without a source.
    void SetSource(IMODELLIST_MODEL* source);
    // Lets go of the source without re-filtering (for destruction).
    void ReleaseSource();
    // Runs a re-filtering that the source watcher asked for.
    virtual void RunRefilter() { Refilter(); }
    // The source is being destroyed: drop it.
    virtual void OnSourceDestroyed();

private:
    void OnSourceChanged() { RunRefilter(); }
    void OnSourceGone() { OnSourceDestroyed(); }
    void OnResultChanged() { SyncCurrentToSource(); }
    // The position of the source's current index in the shown rows; -1
    // unless that record shows exactly that index.
    int32_t CurrentSourcePosition();
    // One pass of Refilter; false when the filter replaced the source.
    bool RefilterPass();

    std::unique_ptr<LIST_ROW_ORDER> sorter_;
    std::unique_ptr<CALLBACK_OBJECT<void()>> hook_;
    LIST_ROW_FILTER* filter_ = nullptr;
    std::unique_ptr<FILTERED_LIST_RESULT> result_;
    IMODELLIST_MODEL* source_ = nullptr;
    int32_t lastSourceSize_ = 0;
    bool refiltering_ = false;
    std::unique_ptr<LIST_CALLBACK_VIEWER> sourceWatcher_;
    std::unique_ptr<LIST_CALLBACK_VIEWER> resultWatcher_;
};
