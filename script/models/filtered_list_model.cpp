/*
 * Keeps a list of shown rows in step with a source list. A notice from the source runs Refilter,
 * whose passes map the changed source range to shown positions, rewrite, drop and insert records
 * there, then notify the result's viewers and set its current index. A current row chosen on the
 * filtered list travels the other way, through SyncCurrentToSource. Shown positions and source
 * indices are different numbers; each record's sourceIndex translates between them. Without a
 * sorter the records must rise by sourceIndex, since the range mapping searches on that order.
 */
#include "script/models/filtered_list_model.h"

#include "basic/viewer.h"
#include "script/models/list_viewers.h"

#include <algorithm>
#include <cstring>

// FILTERED_LIST_RESULT ------------------------------------------------------------

FILTERED_LIST_RESULT::~FILTERED_LIST_RESULT() {
    // The viewers watch the filtered list: they are told that it is gone.
    const VIEWER_LIST_WORD& list = GetViewerList();
    // The viewers are copied out first because removing one changes the list being walked. They
    // are given owner_ since they were added through the filtered list.
    std::vector<VIEWER*> viewers;
    for (int32_t i = 0; i < list.GetCount(); ++i) viewers.push_back(list.GetAt(i));
    for (VIEWER* viewer : viewers) IMODEL::RemoveViewer(viewer);
    for (VIEWER* viewer : viewers) viewer->OnModelDestroyed(owner_);
    rows_.clear();
}

FILTERED_ROW* FILTERED_LIST_RESULT::GetRecord(int32_t index) {
    if (index < 0 || index >= GetSize()) return nullptr;
    return rows_[static_cast<size_t>(index)].get();
}

IMODEL* FILTERED_LIST_RESULT::GetItemModel(int32_t index) {
    FILTERED_ROW* record = GetRecord(index);
    return record != nullptr ? record->model.Get() : nullptr;
}

// FILTERED_LIST_MODEL ----------------------------------------------------------------

FILTERED_LIST_MODEL::FILTERED_LIST_MODEL(IMODELLIST_MODEL* source)
    : result_(new FILTERED_LIST_RESULT(this)),
      sourceWatcher_(new LIST_CALLBACK_VIEWER(NewCallback(this, &FILTERED_LIST_MODEL::OnSourceChanged),
                                              NewCallback(this, &FILTERED_LIST_MODEL::OnSourceGone))),
      resultWatcher_(new LIST_CALLBACK_VIEWER(NewCallback(this, &FILTERED_LIST_MODEL::OnResultChanged))) {
    // The result watcher's first update has nothing to hand on.
    resultWatcher_->SetEnabled(false);
    resultWatcher_->BindAndAttach(result_.get());
    resultWatcher_->SetEnabled(true);
    // source_ is set before the watcher is bound, because the binding can re-filter at once and
    // the pass reads it.
    source_ = source;
    if (source_ != nullptr) sourceWatcher_->BindAndAttach(source_);
}

FILTERED_LIST_MODEL::~FILTERED_LIST_MODEL() {
    hook_.reset();
    resultWatcher_->Detach();
    sourceWatcher_->Detach();
    sorter_.reset();
    sourceWatcher_.reset();
    resultWatcher_.reset();
    // reset() clears result_ before the destructor runs, so a viewer that calls RemoveViewer while
    // being told of the end meets the null test there.
    result_.reset();
}

void FILTERED_LIST_MODEL::AddViewer(VIEWER* viewer, bool updateNow) {
    if (result_ != nullptr) result_->AddViewer(viewer, updateNow);
}

void FILTERED_LIST_MODEL::RemoveViewer(VIEWER* viewer) {
    if (result_ != nullptr) result_->RemoveViewer(viewer);
}

IMODEL* FILTERED_LIST_MODEL::GetMember(int32_t kind, const char* name, int32_t length) {
    if (name == nullptr || length <= 0) return nullptr;
    // The search is bounded by length, so the name needs no closing zero. For "unfiltered.size"
    // (15 characters) the dot is at 10 and the source is asked for the last 15 - 10 - 1 = 4.
    const char* dot = static_cast<const char*>(std::memchr(name, '.', static_cast<size_t>(length)));
    const int32_t headLength = dot != nullptr ? static_cast<int32_t>(dot - name) : length;
    if (headLength == 7 && std::memcmp(name, "current", 7) == 0) {
        return source_ != nullptr ? source_->GetMember(kind, name, length) : result_->GetMember(kind, name, length);
    }
    if (headLength == 10 && std::memcmp(name, "unfiltered", 10) == 0) {
        if (source_ == nullptr) return nullptr;
        if (dot == nullptr) return kind == MODEL_KIND_GENERIC || kind == MODEL_KIND_LIST ? source_ : nullptr;
        return source_->GetMember(kind, dot + 1, length - headLength - 1);
    }
    if (IMODEL* own = result_->GetMember(kind, name, length)) return own;
    if (name[0] == '@' || source_ == nullptr) return nullptr;
    return source_->GetMember(kind, name, length);
}

bool FILTERED_LIST_MODEL::IsValid() { return source_ != nullptr && source_->IsValid(); }

int32_t FILTERED_LIST_MODEL::GetSize() { return result_->GetSize(); }
int32_t FILTERED_LIST_MODEL::GetCurrentIndex() { return result_->GetCurrentIndex(); }
void FILTERED_LIST_MODEL::SetCurrentIndex(int32_t index) { result_->SetCurrentIndex(index); }
void FILTERED_LIST_MODEL::NotifyItemsChanged(int32_t, int32_t) { result_->NotifyAllItemsChanged(); }
void FILTERED_LIST_MODEL::NotifyAllItemsChanged() { result_->NotifyAllItemsChanged(); }
int32_t FILTERED_LIST_MODEL::GetItemRange(int32_t* first, int32_t* last) { return result_->GetItemRange(first, last); }
IMODEL* FILTERED_LIST_MODEL::GetItemModel(int32_t index) { return result_->GetItemModel(index); }

void* FILTERED_LIST_MODEL::GetItem(int32_t index) {
    FILTERED_ROW* record = result_->GetRecord(index);
    if (record == nullptr || source_ == nullptr) return nullptr;
    return source_->GetItem(record->sourceIndex);
}

IMODEL* FILTERED_LIST_MODEL::GetSourceRowModel(int32_t index) {
    FILTERED_ROW* record = result_->GetRecord(index);
    if (record == nullptr || source_ == nullptr) return nullptr;
    return source_->GetItemModel(record->sourceIndex);
}

void* FILTERED_LIST_MODEL::GetCurrentItem() { return source_ != nullptr ? source_->GetCurrentItem() : nullptr; }

void FILTERED_LIST_MODEL::SetCurrentHook(std::unique_ptr<CALLBACK_OBJECT<void()>> hook) { hook_ = std::move(hook); }

void FILTERED_LIST_MODEL::SetSorter(std::unique_ptr<LIST_ROW_ORDER> order) {
    sorter_ = std::move(order);
    SyncCurrentToSource();
}

void FILTERED_LIST_MODEL::SetSource(IMODELLIST_MODEL* source) {
    if (source == source_) return;
    sourceWatcher_->Detach();
    sourceWatcher_->SetModel(nullptr);
    source_ = source;
    // A remembered size of 0 makes the next pass run to the new source's last row, whatever range
    // that source reports.
    lastSourceSize_ = 0;
    if (source_ != nullptr) {
        sourceWatcher_->BindAndAttach(source_);
    } else {
        RunRefilter();
    }
}

void FILTERED_LIST_MODEL::ReleaseSource() {
    sourceWatcher_->Detach();
    sourceWatcher_->SetModel(nullptr);
    source_ = nullptr;
}

void FILTERED_LIST_MODEL::OnSourceDestroyed() {
    // The watcher has let go already; the list goes on without a source.
    source_ = nullptr;
    lastSourceSize_ = 0;
    RunRefilter();
}

// With records for source rows 2, 5 and 9, index 5 gives position 1, 6 gives 2 and 0 gives 0. The
// answer may be a near row, so callers compare its sourceIndex.
int32_t FILTERED_LIST_MODEL::FindFilteredPosition(int32_t sourceIndex) {
    std::vector<std::unique_ptr<FILTERED_ROW>>& rows = result_->Rows();
    const int32_t size = static_cast<int32_t>(rows.size());
    if (sourceIndex == -1 || size == 0) return -1;
    const int32_t current = result_->GetCurrentIndex();
    if (current >= 0) {
        for (const int32_t p : {current, current + 1, current - 1}) {
            if (p >= 0 && p < size && rows[static_cast<size_t>(p)]->sourceIndex == sourceIndex) return p;
        }
    }
    if (sourceIndex >= rows.back()->sourceIndex) return size - 1;
    for (int32_t p = 0; p < size; ++p) {
        if (rows[static_cast<size_t>(p)]->sourceIndex >= sourceIndex) return p;
    }
    return size - 1;
}

// With records for source rows 2, 5 and 9 of 12, the range 3 to 6 maps to position 1 alone. The
// range 6 to 8 gives start 2 and end 1, which means that no shown row is covered and new rows go
// in before start.
void FILTERED_LIST_MODEL::MapSourceRange(int32_t first, int32_t last, int32_t* start, int32_t* end) {
    std::vector<std::unique_ptr<FILTERED_ROW>>& rows = result_->Rows();
    const int32_t size = static_cast<int32_t>(rows.size());
    if (size == 0) {
        *start = 0;
        *end = -1;
        return;
    }
    if (first < 0) {
        *start = 0;
        *end = size - 1;
        return;
    }
    *start = FindFilteredPosition(first);
    // A range that begins past the last shown row begins after it: that row
    // lies outside the range and keeps its place.
    if (rows[static_cast<size_t>(*start)]->sourceIndex < first) ++*start;
    // A range that reaches the source's last row takes all shown rows from start on, so records
    // left from a longer source are dropped.
    if (last < first) {
        *end = *start - 1;
    } else if (source_ != nullptr && last + 1 == source_->GetSize()) {
        *end = size - 1;
    } else {
        *end = FindFilteredPosition(last);
        if (rows[static_cast<size_t>(*end)]->sourceIndex > last) --*end;
    }
}

int32_t FILTERED_LIST_MODEL::CurrentSourcePosition() {
    if (source_ == nullptr) return -1;
    const int32_t current = source_->GetCurrentIndex();
    const int32_t position = FindFilteredPosition(current);
    FILTERED_ROW* record = result_->GetRecord(position);
    return record != nullptr && record->sourceIndex == current ? position : -1;
}

namespace {

// Clears an enable byte for a scope, then sets it again.
class DISABLED_SCOPE {
public:
    // Updates that arrive while the viewer is disabled are dropped, not kept. The scope's end
    // enables it whatever its earlier state, so scopes on one viewer must not nest.
    explicit DISABLED_SCOPE(LIST_CALLBACK_VIEWER* viewer) : viewer_(viewer) { viewer_->SetEnabled(false); }
    ~DISABLED_SCOPE() { viewer_->SetEnabled(true); }
    DISABLED_SCOPE(const DISABLED_SCOPE&) = delete;
    DISABLED_SCOPE& operator=(const DISABLED_SCOPE&) = delete;

private:
    LIST_CALLBACK_VIEWER* viewer_;
};

}  // namespace

void FILTERED_LIST_MODEL::Refilter() {
    // A filter that makes the source notify again is not followed into a
    // second pass over the same rows.
    if (refiltering_) return;
    refiltering_ = true;
    // A pass returns false when the source was replaced under it, and the next starts on the new
    // source, whose own request refiltering_ turned away. The limit stops a filter that replaces
    // the source every time from looping forever.
    for (int pass = 0; pass < 3 && !RefilterPass(); ++pass) {
    }
    refiltering_ = false;
}

bool FILTERED_LIST_MODEL::RefilterPass() {
    // Changes made to the result below would otherwise reach SyncCurrentToSource and be written to
    // the source in the middle of the pass.
    DISABLED_SCOPE quiet(resultWatcher_.get());
    std::vector<std::unique_ptr<FILTERED_ROW>>& rows = result_->Rows();
    IMODELLIST_MODEL* const source = source_;
    if (source == nullptr) {
        rows.clear();
        result_->SetCurrentIndex(-1);
        return true;
    }
    const int32_t n = source->GetSize();
    if (filter_ != nullptr && n > 0) filter_->Begin(n);
    int32_t sourceFirst = 0;
    int32_t sourceLast = n - 1;
    int32_t start = 0;
    int32_t end = static_cast<int32_t>(rows.size()) - 1;
    if (sorter_ == nullptr) {
        (void)source->GetItemRange(&sourceFirst, &sourceLast);
        // A changed size shifts the rows behind the change: if 10 rows became 9 and the source
        // reports 3 to 3, rows 3 to 8 are visited.
        if (n != lastSourceSize_) sourceLast = n - 1;
        MapSourceRange(sourceFirst, sourceLast, &start, &end);
    }
    int32_t i = start;
    bool changed = false;
    std::vector<std::unique_ptr<FILTERED_ROW>> fresh;
    for (int64_t j = std::max(sourceFirst, 0); j <= sourceLast; ++j) {
        const int32_t index = static_cast<int32_t>(j);
        WEAK_MODEL_REF row(source->GetItemModel(index));
        if (row.Get() == nullptr) continue;
        if (filter_ != nullptr && !filter_->Accept(row.Get())) continue;
        // The filter may have replaced the source or destroyed the row.
        if (source_ != source) return false;
        IMODEL* model = row.Get();
        if (model == nullptr) continue;
        // Accepted rows reuse the records from start to end in turn; the rest go to fresh. If 2, 5
        // and 9 are shown and the range 3 to 6 now yields 4 and 5, the record for 5 becomes 4, a
        // new 5 follows it and 9 stays.
        if (sorter_ != nullptr || i > end || i >= static_cast<int32_t>(rows.size())) {
            fresh.emplace_back(new FILTERED_ROW{this, index, WEAK_MODEL_REF(model)});
            continue;
        }
        FILTERED_ROW& record = *rows[static_cast<size_t>(i)];
        if (record.sourceIndex != index || record.model.Get() != model) {
            record.sourceIndex = index;
            record.model.Reset(model);
            changed = true;
        }
        ++i;
    }
    if (filter_ != nullptr && n > 0) filter_->End();
    if (source_ != source) return false;
    lastSourceSize_ = n;

    const int32_t size = static_cast<int32_t>(rows.size());
    const int32_t replaceEnd = std::min(end, size - 1);
    const int32_t removed = std::max(0, replaceEnd - i + 1);
    if (removed > 0) rows.erase(rows.begin() + i, rows.begin() + i + removed);
    const size_t made = fresh.size();
    rows.insert(rows.begin() + std::min(i, static_cast<int32_t>(rows.size())), std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
    if (removed > 0 || made > 0) changed = true;
    // If as many rows came as went, those behind end keep their positions; otherwise the notice
    // runs to the new last row.
    const int32_t notifyEnd =
        static_cast<size_t>(removed) != made ? static_cast<int32_t>(rows.size()) - 1 : end;
    if (sorter_ != nullptr) {
        LIST_ROW_ORDER* order = sorter_.get();
        // std::sort needs a strict order, so Before must be false for equal rows, which may land
        // either way round. A model destroyed by a later Accept arrives as null.
        std::sort(rows.begin(), rows.end(),
                  [order](const std::unique_ptr<FILTERED_ROW>& a, const std::unique_ptr<FILTERED_ROW>& b) {
                      return order->Before(a->model.Get(), b->model.Get());
                  });
        changed = true;
    }
    // The position is looked up once the rows are final. Rows are notified before the index moves,
    // so viewers know the rows that the new index points into. A hidden current row gives -1.
    const int32_t position = CurrentSourcePosition();
    if (changed) result_->NotifyItemsChanged(start, notifyEnd);
    if (result_->GetCurrentIndex() != position) result_->SetCurrentIndex(position);
    return true;
}

void FILTERED_LIST_MODEL::SyncCurrentToSource() {
    {
        // Without this, setting the source's index would make the source watcher re-filter.
        DISABLED_SCOPE quiet(sourceWatcher_.get());
        if (source_ != nullptr) {
            FILTERED_ROW* record = result_->GetRecord(result_->GetCurrentIndex());
            source_->SetCurrentIndex(record != nullptr ? record->sourceIndex : -1);
        }
    }
    // The source watcher is enabled again before the hook runs, so it hears what the hook does to
    // the source.
    if (hook_ != nullptr) hook_->Invoke();
}
