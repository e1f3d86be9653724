/*
 * Decides which rows of a userlist each kind of view shows, and in what order. A view keeps plain
 * row pointers in its own vector, which Refresh brings up to date as a whole and RowAdded and
 * RowRemoved patch. The flag and expression views watch the models that decided about a row, and a
 * change there goes through RefreshOuter, so a view inside a sorted one is refreshed together with
 * its wrapper. The sorted view copies the rows its wrapped view lets through and sorts that copy.
 */
#include "ui/lists/userlists/userlist_view_kinds.h"

#include "basic/atom_table.h"
#include "basic/some_model.h"
#include "basic/text_convert.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_row_object.h"
#include "ui/lists/userlists/userlist_sort.h"
#include "ui/lists/userlists/userlist_view_object.h"

#include <algorithm>
#include <cstring>

// --- USERLIST_SELECTED_VIEW ---

void USERLIST_SELECTED_VIEW::RowRemoved(USERLIST_ROW* row) {
    auto& rows = MutableRows();
    auto at = std::find(rows.begin(), rows.end(), row);
    if (at != rows.end()) rows.erase(at);
    NotifyAll();
}

// The selection cannot be built again from the list, since only its own vector records which rows
// were chosen. So the old rows are filtered in place of a rebuild, and the survivors keep their
// order.
void USERLIST_SELECTED_VIEW::Refresh() {
    int32_t current = GetCurrentIndex();
    auto& rows = MutableRows();
    std::vector<USERLIST_ROW*> kept;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (GetList().IndexOfRow(rows[i]) >= 0) {
            kept.push_back(rows[i]);
        } else if (current >= 0 && int32_t(i) < current) {
            --current;
        }
    }
    rows.swap(kept);
    if (current != -1) SetCurrentIndex(current);
    NotifyAll();
}

void USERLIST_SELECTED_VIEW::SpliceRows(int32_t start, int32_t count, const std::vector<USERLIST_ROW*>& rows) {
    auto& own = MutableRows();
    // Both values are adjusted in place, because the iterator arithmetic below needs start + count
    // to stay within the selection.
    ClampRange(start, count, int32_t(own.size()));
    if (count == 0 && rows.empty()) return;
    own.erase(own.begin() + start, own.begin() + start + count);
    own.insert(own.begin() + start, rows.begin(), rows.end());
    // Rows behind the splice may move too. With {A, B, C}, start 1, count 1 and rows {X, Y}, the
    // result is {A, X, Y, C}: C goes from 2 to 3, so everything from 1 on is reported.
    NotifyItemsChanged(start, -1);
}

DYNAMIC_OBJECT* USERLIST_SELECTED_VIEW::CreateScriptObject() {
    return new USERLIST_SELECTION_OBJECT(GetList(), *this);
}

// --- USERLIST_FLAG_VIEW ---

USERLIST_FLAG_VIEW::USERLIST_FLAG_VIEW(USERLIST& list, int32_t flagColumn)
    : USERLIST_VIEW(list), flagColumn_(flagColumn), watcher_(*this) {}

USERLIST_FLAG_VIEW::~USERLIST_FLAG_VIEW() { watcher_.Clear(); }

IMODEL* USERLIST_FLAG_VIEW::FlagModel(USERLIST_ROW* row) const {
    IMODEL* cell = row->GetCell(flagColumn_);
    if (cell == nullptr) return nullptr;
    // A generic cell is asked for its bool form, which may be null. RowRemoved looks the model up
    // through this method as well, so watching and unwatching find it the same way.
    if (cell->GetKind() == MODEL_KIND_GENERIC) cell = cell->AsKind(MODEL_KIND_BOOL);
    if (cell == nullptr || cell->GetKind() != MODEL_KIND_BOOL) return nullptr;
    return cell;
}

bool USERLIST_FLAG_VIEW::ShowsRow(USERLIST_ROW* row) { return FlagAllows(row, true); }

bool USERLIST_FLAG_VIEW::FlagAllows(USERLIST_ROW* row, bool watch) {
    if (flagColumn_ < 0) return true;
    IMODEL* flag = FlagModel(row);
    // The cast gives null both for a missing flag and for a bool model of another class; either
    // way the row shows.
    auto* value = dynamic_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(flag);
    if (value == nullptr) return true;
    // Watched before the value is looked at, so a hidden row is watched too and can appear when
    // its flag turns true.
    if (watch) watcher_.Watch(flag);
    return value->Get();
}

void USERLIST_FLAG_VIEW::Refresh() {
    USERLIST_ROW* current = GetCurrentRow();
    const size_t before = GetRows().size();
    // ShowsRow watches each flag again in the loop below; without this, flags of rows that have
    // left would still trigger refreshes.
    watcher_.Clear();
    auto& rows = MutableRows();
    rows.clear();
    for (const auto& row : GetList().GetRows()) {
        if (ShowsRow(row.get())) rows.push_back(row.get());
    }
    const int32_t moved = current != nullptr ? IndexOf(current) : -1;
    // The order keeps the index within the rows listeners know. If 5 rows shrink to 4 and the
    // current row moves from 4 to 3, the index is set first, as 4 would be past the end. If 3 rows
    // grow to 5, listeners hear of the new rows before an index may point at them.
    if (rows.size() < before) {
        if (moved >= 0) SetCurrentIndex(moved);
        NotifyAll();
    } else {
        NotifyAll();
        if (moved >= 0) SetCurrentIndex(moved);
    }
}

void USERLIST_FLAG_VIEW::RowAdded(USERLIST_ROW* row) {
    if (!ShowsRow(row)) return;
    MutableRows().push_back(row);
    NotifyAll();
}

void USERLIST_FLAG_VIEW::RowRemoved(USERLIST_ROW* row) {
    if (flagColumn_ >= 0) {
        // Done whether or not the row was showing, since hidden rows are watched as well.
        if (IMODEL* flag = FlagModel(row)) watcher_.RemoveModel(flag);
    }
    USERLIST_VIEW::RowRemoved(row);
}

// --- USERLIST_EXPR_VIEW ---

USERLIST_EXPR_VIEW::USERLIST_EXPR_VIEW(USERLIST& list, const VARIANT_LIST* code) : USERLIST_VIEW(list), binding_(*this) {
    binding_.SetExpression(code, nullptr, false);
}

USERLIST_EXPR_VIEW::~USERLIST_EXPR_VIEW() { binding_.Detach(); }

void USERLIST_EXPR_VIEW::BINDING::Update() {
    // The refresh evaluates every row again and collects the models anew.
    Detach();
    view_.RefreshOuter();
}

// The binding collects the models read for all rows together, so a change of any one of them
// refreshes the whole view. The row object lies at stack[0] and the result above it; an expression
// that leaves no result hides the row.
bool USERLIST_EXPR_VIEW::ShowsRow(USERLIST_ROW* row) {
    // Attached as a plain set: attaching must not evaluate.
    if (!binding_.IsAttached()) binding_.MULTI_VIEWER::Attach();
    EVALUATION_STACK stack(&binding_, nullptr);
    auto* object = new USERLIST_ROW_OBJECT(GetList(), *row);
    stack.AddObject(object);
    // The stack holds its own reference, so the one from new is given up here.
    object->Release();
    VARIANT_LIST* code = const_cast<VARIANT_LIST*>(binding_.GetCode())->Share();
    RunExpression(code, stack);
    code->Release();
    return stack.GetCount() > 1 && stack[1].ToBool();
}

void USERLIST_EXPR_VIEW::Refresh() {
    USERLIST_ROW* current = GetCurrentRow();
    // The first ShowsRow below attaches the binding again. With an empty list it stays detached
    // until RowAdded evaluates a row.
    binding_.Detach();
    auto& rows = MutableRows();
    rows.clear();
    for (const auto& row : GetList().GetRows()) {
        if (ShowsRow(row.get())) rows.push_back(row.get());
    }
    const int32_t moved = current != nullptr ? IndexOf(current) : -1;
    if (moved >= 0) SetCurrentIndex(moved);
    NotifyAll();
}

void USERLIST_EXPR_VIEW::RowAdded(USERLIST_ROW* row) {
    if (!ShowsRow(row)) return;
    MutableRows().push_back(row);
    NotifyAll();
}

// --- USERLIST_SORTED_VIEW ---

USERLIST_SORTED_VIEW::USERLIST_SORTED_VIEW(USERLIST& list, std::unique_ptr<USERLIST_VIEW> wrapped)
    : USERLIST_VIEW(list), wrapped_(std::move(wrapped)), watcher_(*this) {
    // Makes a change seen by the wrapped view's watcher refresh this view too, not just the rows
    // underneath.
    wrapped_->SetOuter(this);
}

USERLIST_SORTED_VIEW::~USERLIST_SORTED_VIEW() { watcher_.Clear(); }

IMODEL* USERLIST_SORTED_VIEW::SortModel(USERLIST_ROW* row) const {
    return sortColumn_ >= 0 ? row->GetCell(sortColumn_) : nullptr;
}

void USERLIST_SORTED_VIEW::Refresh() {
    // Silences the wrapped view while it rebuilds, so that listeners get the one notification Sort
    // sends, once the order is final.
    wrapped_->Suppress(true);
    wrapped_->Refresh();
    wrapped_->Suppress(false);
    watcher_.Clear();
    if (autoRefresh_ && sortColumn_ >= 0) {
        for (USERLIST_ROW* row : wrapped_->GetRows()) {
            if (IMODEL* value = SortModel(row)) watcher_.Watch(value);
        }
    }
    Sort();
}

void USERLIST_SORTED_VIEW::RowAdded(USERLIST_ROW* row) {
    wrapped_->Suppress(true);
    wrapped_->RowAdded(row);
    wrapped_->Suppress(false);
    // The wrapped view filtered the row out, so the sorted rows are unchanged.
    if (wrapped_->IndexOf(row) < 0) return;
    if (autoRefresh_) {
        if (IMODEL* value = SortModel(row)) watcher_.Watch(value);
    }
    Sort();
}

void USERLIST_SORTED_VIEW::RowRemoved(USERLIST_ROW* row) {
    if (IMODEL* value = SortModel(row)) watcher_.RemoveModel(value);
    // The wrapped view must drop the row too, or the next Sort would copy it back. No sorting is
    // needed, as removing a row leaves the others in order.
    wrapped_->RowRemoved(row);
    USERLIST_VIEW::RowRemoved(row);
}

void USERLIST_SORTED_VIEW::Sort() {
    USERLIST_ROW* current = GetCurrentRow();
    auto& rows = MutableRows();
    // Each sort starts from the wrapped view's order and not from the last result, so rows that
    // compare equal fall back to that order, and without a sort column it is shown as it is.
    rows = wrapped_->GetRows();
    if (sortColumn_ >= 0) {
        const int32_t column = sortColumn_;
        const bool descending = descending_;
        StableMergeSort(rows, [column, descending](USERLIST_ROW* a, USERLIST_ROW* b) {
            return CompareListItemsByColumn(*a, *b, column, descending);
        });
    }
    const int32_t moved = current != nullptr ? IndexOf(current) : -1;
    if (moved >= 0) SetCurrentIndex(moved);
    NotifyAll();
}

void USERLIST_SORTED_VIEW::SetSortBy(const VARIANT& value) {
    static const uint32_t descendingAtom = GetGlobalAtomTable()->Intern("descending", false);
    CSTRING name;
    bool descending = false;
    if (value.GetType() == VT_TEXT) {
        value.ToString(name);
    } else if (value.GetType() == VT_LIST && value.GetList() != nullptr && value.GetList()->count == 2) {
        const VARIANT& first = value.GetList()->GetItems()[0];
        const VARIANT& second = value.GetList()->GetItems()[1];
        if (first.GetType() != VT_TEXT || second.GetType() != VT_ATOM) return;
        first.ToString(name);
        // Any other atom sorts ascending.
        descending = second.GetAtom() == descendingAtom;
    } else {
        return;
    }
    const uint32_t atom = GetGlobalAtomTable()->Find(name.GetText());
    const int32_t column = atom != 0 ? GetList().GetColumns().FindByAtom(atom) : -1;
    if (column < 0) return;
    // Set only after every check, so a rejected value changes neither field. Nothing is sorted
    // here; the new definition takes effect with the next Refresh or added row.
    sortColumn_ = column;
    descending_ = descending;
}

void USERLIST_SORTED_VIEW::SetAutoRefresh(bool on) {
    if (on == autoRefresh_) return;
    // Set before Refresh, which reads it to decide whether to watch the sort values. Switching off
    // leaves the rows in their last order.
    autoRefresh_ = on;
    if (on) {
        Refresh();
    } else {
        watcher_.Clear();
    }
}

DYNAMIC_OBJECT* USERLIST_SORTED_VIEW::CreateScriptObject() { return new USERLIST_SORTED_VIEW_OBJECT(GetList(), *this); }
