/*
 * Keeps a list of borrowed row pointers in step with the user list and offers it as a list model.
 * Changes flow one way: MoveItem and RemoveAt only ask the list to change, and rows_ is updated
 * when the list calls back through RowAdded, RowRemoved or Refresh. Member paths are resolved from
 * the view's own map first, then the list model, then the user list.
 */
#include "ui/lists/userlists/userlist_view.h"

#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_call_adapter.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_view_object.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The text comes with a length, so the search stays within it. "@name=x" qualifies; "@3" has no
// '=' and is left to the list model.
bool IsCellLookup(const char* head, int32_t length) {
    return length > 0 && head[0] == '@' && std::memchr(head, '=', size_t(length)) != nullptr;
}

}  // namespace

USERLIST_VIEW::USERLIST_VIEW(USERLIST& list) : userList_(list) { list_.GetIndexModel()->Set(-1); }

USERLIST_VIEW::~USERLIST_VIEW() = default;

// Suppression is a count, so it can be nested. A notice dropped meanwhile is not remembered or
// sent later.
void USERLIST_VIEW::NotifyAll() {
    if (suppressed_ == 0) NotifyAllItemsChanged();
}

void USERLIST_VIEW::RefreshOuter() {
    if (outer_ != nullptr) {
        outer_->Refresh();
    } else {
        Refresh();
    }
}

void USERLIST_VIEW::MoveItem(int32_t index, int32_t delta) {
    const int32_t size = GetSize();
    if (delta == 0 || index < 0 || index >= size) return;
    // The sum is taken in 64 bits, because a large delta from a script or binding could overflow
    // 32 bits and slip past the range check.
    const int64_t target = int64_t(index) + delta;
    if (target < 0 || target >= size) return;
    // Both positions are positions in the view. If it shows only list rows 0 and 4, moving item 0
    // by 1 sends that row to the place of list row 4, past the hidden ones.
    userList_.MoveRow(rows_[size_t(index)], rows_[size_t(target)]);
}

void USERLIST_VIEW::RemoveAt(int32_t index) {
    // With no current row the index is still -1 after this, and the range check rejects it.
    if (index == -1) index = GetCurrentIndex();
    if (index < 0 || index >= GetSize()) return;
    userList_.RemoveRow(rows_[size_t(index)]);
}

int32_t USERLIST_VIEW::IndexOf(const USERLIST_ROW* row) const {
    auto at = std::find(rows_.begin(), rows_.end(), row);
    return at != rows_.end() ? int32_t(at - rows_.begin()) : -1;
}

void USERLIST_VIEW::RowRemoved(USERLIST_ROW* row) {
    auto at = std::find(rows_.begin(), rows_.end(), row);
    if (at != rows_.end()) rows_.erase(at);
    NotifyAll();
}

void USERLIST_VIEW::RowAdded(USERLIST_ROW* row) {
    if (!ShowsRow(row)) return;
    rows_.push_back(row);
    NotifyAll();
}

void USERLIST_VIEW::Refresh() {
    // Must be read before rows_ is cleared, since the current row is found through it. The pointer
    // is afterwards only compared, not dereferenced.
    USERLIST_ROW* current = GetCurrentRow();
    rows_.clear();
    for (const auto& row : userList_.GetRows()) {
        if (ShowsRow(row.get())) rows_.push_back(row.get());
    }
    const int32_t moved = current != nullptr ? IndexOf(current) : -1;
    // The index is corrected before the notice goes out, so viewers that read it in response find
    // the row at its new place.
    if (moved >= 0) SetCurrentIndex(moved);
    NotifyAll();
}

bool USERLIST_VIEW::ShowsRow(USERLIST_ROW* /*row*/) { return true; }

void USERLIST_VIEW::SetMember(const char* name, IMODEL* model) { members_.SetChild(model, name); }

void USERLIST_VIEW::SetOwnedMember(const char* name, IMODEL* model) { members_.SetOwnedChild(model, name); }

DYNAMIC_OBJECT* USERLIST_VIEW::CreateScriptObject() { return new USERLIST_VIEW_OBJECT(userList_, *this); }

USERLIST_ROW* USERLIST_VIEW::GetCurrentRow() {
    const int32_t index = GetCurrentIndex();
    // The index is kept apart from rows_ and can point past the end once rows have gone, so it is
    // checked at each use.
    if (index < 0 || index >= GetSize()) return nullptr;
    return rows_[size_t(index)];
}

IMODEL* USERLIST_VIEW::LookupMember(int32_t kind, const char* name, int32_t length) {
    const CSTRING key = CSTRING::ConstructFromChars(name, length);
    std::unique_ptr<CALL_MODEL> call;
    if (std::strcmp(key.GetText(), "move_item") == 0) {
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::TWO_INTS,
                                                [this](USERLIST_CALL_VALUES& v) { MoveItem(v.ints[0], v.ints[1]); });
    } else if (std::strcmp(key.GetText(), "move_current") == 0) {
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::INT,
                                                [this](USERLIST_CALL_VALUES& v) { MoveCurrent(v.ints[0]); });
    } else if (std::strcmp(key.GetText(), "remove") == 0) {
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::INT,
                                                [this](USERLIST_CALL_VALUES& v) { RemoveAt(v.ints[0]); });
    }
    // strcmp stops at the first zero byte, so the length check keeps a name with an embedded zero
    // from passing as one of the three calls.
    if (call == nullptr || int32_t(std::strlen(key.GetText())) != length) return userList_.GetMember(kind, name, length);
    IMODEL* made = call.release();
    // The map now owns the call, and GetMember finds it there next time without building another.
    // The call captures `this`, which holds because the map is part of the view.
    SetOwnedMember(key.GetText(), made);
    return made;
}

IMODEL* USERLIST_VIEW::GetMember(int32_t kind, const char* name, int32_t length) {
    if (name == nullptr || length <= 0) return nullptr;
    const char* head;
    const char* tail;
    int32_t headLength;
    int32_t tailLength;
    SplitPathHead(name, length, &head, &headLength, &tail, &tailLength);
    IMODEL* member = members_.FindChild(head, headLength);
    // "@column=value" belongs to the list: the list model would read the
    // digits in it as a row index.
    if (member == nullptr && IsCellLookup(head, headLength)) {
        member = LookupMember(kind, head, headLength);
        if (member == nullptr) return nullptr;
    }
    // The base class gets the whole path, not just the head, as it does its own lookup.
    if (member == nullptr) return LIST_MODEL_BASE::GetMember(kind, name, length);
    if (tailLength > 0) return member->GetMember(kind, tail, tailLength);
    const int32_t memberKind = member->GetKind();
    // The kind is checked only for the last part of a path; a generic kind on either side matches.
    if (kind == MODEL_KIND_GENERIC || kind == memberKind || memberKind == MODEL_KIND_GENERIC) return member;
    return nullptr;
}

IMODEL* USERLIST_VIEW::GetOwnMember(int32_t kind, const char* name, int32_t length) {
    return LookupMember(kind, name, length);
}

IMODEL* USERLIST_VIEW::GetItemModel(int32_t index) {
    if (index < 0 || index >= GetSize()) return nullptr;
    return rows_[size_t(index)]->GetModel();
}
