/*
 * Keeps the rows of a typed table and its views in step. A single row added or removed is
 * announced to each view, while wholesale changes go through RefreshViews. New rows are built from
 * text fields or from atom and value pairs, with column defaults in the gaps. Member lookups on
 * the model face are passed to the default view, and the order record is itself one of the views.
 */
#include "ui/lists/userlists/userlist.h"

#include "basic/base_atoms.h"
#include "basic/field_text.h"
#include "basic/variant.h"
#include "ui/description/values/value_kind.h"
#include "ui/lists/userlists/userlist_order.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_view.h"

#include <algorithm>

// --- USERLIST_MODEL_FACE ---

IMODEL* USERLIST_MODEL_FACE::GetMember(int32_t kind, const char* name, int32_t length) {
    USERLIST_VIEW* view = list_.GetDefaultView();
    return view != nullptr ? view->GetMember(kind, name, length) : nullptr;
}

MEMBER_ENUMERATOR* USERLIST_MODEL_FACE::CreateMemberEnumerator() {
    USERLIST_VIEW* view = list_.GetDefaultView();
    return view != nullptr ? view->CreateMemberEnumerator() : nullptr;
}

// --- USERLIST ---

USERLIST::USERLIST() : DYNAMIC_OBJECT(KIND), face_(*this) {}

USERLIST::~USERLIST() {
    // order_ points to one of the views, so it is cleared before they are destroyed.
    order_ = nullptr;
    views_.clear();
    rows_.clear();
    templateRow_.reset();
    fileName_ = WSTRING();
}

int32_t USERLIST::IndexOfRow(const USERLIST_ROW* row) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].get() == row) return int32_t(i);
    }
    return -1;
}

void USERLIST::AddRow(std::unique_ptr<USERLIST_ROW> row) {
    if (row == nullptr) return;
    USERLIST_ROW* added = row.get();
    rows_.push_back(std::move(row));
    for (size_t i = 0; i < views_.size(); ++i) views_[i]->RowAdded(added);
}

void USERLIST::RemoveRow(USERLIST_ROW* row) {
    const int32_t index = IndexOfRow(row);
    if (index < 0) return;
    // Ownership moves to a local so that the row outlives its removal: the views get a valid
    // pointer to a row that rows_ no longer holds.
    std::unique_ptr<USERLIST_ROW> removed = std::move(rows_[size_t(index)]);
    rows_.erase(rows_.begin() + index);
    for (size_t i = 0; i < views_.size(); ++i) views_[i]->RowRemoved(removed.get());
}

void USERLIST::RefreshViews() {
    for (size_t i = 0; i < views_.size(); ++i) views_[i]->Refresh();
}

std::unique_ptr<USERLIST_ROW> USERLIST::RowFromText(TEXT_BUFFER& text) const {
    auto row = std::make_unique<USERLIST_ROW>(columns_);
    for (int32_t i = 0; i < columns_.GetCount(); ++i) {
        // The reader advances one field for each column, even one without a type, so fields and
        // columns stay aligned.
        text.NextField();
        VALUE_KIND* type = columns_.GetType(i);
        if (text.IsEmpty() || type == nullptr) {
            row->SetCell(i, columns_.MakeDefault(i));
        } else {
            row->SetCell(i, type->CreateFromField(text));
        }
    }
    // Fields beyond the last column are not read (line mode: the rest of
    // the line goes).
    text.SkipRestOfLine();
    return row;
}

std::unique_ptr<USERLIST_ROW> USERLIST::RowFromPairs(const std::vector<PAIR>& pairs) const {
    auto row = std::make_unique<USERLIST_ROW>(columns_);
    for (const PAIR& pair : pairs) {
        const int32_t column = columns_.FindByAtom(pair.atom);
        VALUE_KIND* type = columns_.GetType(column);
        if (type == nullptr || pair.value == nullptr) continue;
        row->SetCell(column, type->CreateFromValue(*pair.value));
    }
    // Runs after the pairs, so that defaults go just to the cells no pair has filled.
    row->FillDefaults();
    return row;
}

USERLIST_ROW* USERLIST::GetTemplateRow() {
    if (templateRow_ == nullptr) {
        templateRow_ = std::make_unique<USERLIST_ROW>(columns_);
        templateRow_->FillDefaults();
    }
    return templateRow_.get();
}

USERLIST_VIEW* USERLIST::AddView(std::unique_ptr<USERLIST_VIEW> view) {
    if (view == nullptr) return nullptr;
    USERLIST_VIEW* added = view.get();
    // Tested before the push, while views_ is still empty for the first view.
    if (views_.empty()) added->SetMember("list", added);
    views_.push_back(std::move(view));
    added->Refresh();
    return added;
}

USERLIST_ORDER* USERLIST::GetOrderRecord() {
    if (order_ == nullptr) {
        auto order = std::make_unique<USERLIST_ORDER>(*this);
        // order_ is set before AddView, which takes over the ownership and refreshes the record at
        // once.
        order_ = order.get();
        AddView(std::move(order));
    }
    return order_;
}

// --- USERLIST_MODEL_HOLDER ---

USERLIST_MODEL_HOLDER::~USERLIST_MODEL_HOLDER() { list_->Release(); }
