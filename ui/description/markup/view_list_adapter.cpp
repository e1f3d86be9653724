/*
 * Presents a view's filtered and sorted rows as a list model, while members, validity, current
 * position and list object are forwarded to the underlying list. Two registrations connect it to
 * that list: one lasts as long as both sides live and only reacts to the list's death, the other
 * comes and goes with watching and refreshes the view. Every forwarding call asks the first one
 * for the list and falls back to null, false or -1 once it is gone.
 */
#include "ui/description/markup/view_list_adapter.h"

#include "basic/member_enumerator.h"
#include "basic/variant.h"

// A null list registers nothing; that is how the watching registration starts when watching is
// off.
VIEW_LIST_ADAPTER::OBSERVER::OBSERVER(ILIST_MODEL* list, REFRESHABLE_VIEW* view) : list_(list), view_(view) {
    if (list_ != nullptr) list_->AddViewer(this, false);
}

VIEW_LIST_ADAPTER::OBSERVER::~OBSERVER() {
    if (list_ != nullptr) list_->RemoveViewer(this);
}

void VIEW_LIST_ADAPTER::OBSERVER::Update() {
    if (view_ != nullptr) view_->Refresh();
}

void VIEW_LIST_ADAPTER::LIFETIME::OnModelDestroyed(IMODEL* model) {
    OBSERVER::OnModelDestroyed(model);
    // Plain values stay; rows that are models may be the dead list's own.
    VARIANT_ARRAY& rows = owner_->rows_;
    bool lent = false;
    // One model row is enough to drop all rows: with text, model, text the scan stops at index 1
    // and the two texts go as well.
    for (int32_t i = 0; i < rows.GetCount() && !lent; ++i) lent = rows[i].GetType() == VT_MODEL;
    if (!lent) return;
    // Emptied before the notification, so a viewer that reads back at once finds size 0 and no row
    // of the dead list.
    rows.Free();
    owner_->NotifyViewers();
}

VIEW_LIST_ADAPTER::VIEW_LIST_ADAPTER(ILIST_MODEL* underlying, REFRESHABLE_VIEW* view, bool watching)
    : lifetime_(underlying, this), watch_(watching ? underlying : nullptr, view) {}

void VIEW_LIST_ADAPTER::SetWatching(bool on) {
    ILIST_MODEL* watched = watch_.GetList();
    // Already in the requested state: without this return a second "on" would register the same
    // viewer twice.
    if (on == (watched != nullptr)) return;
    if (on) {
        ILIST_MODEL* list = GetUnderlying();
        // The list has died, so watching stays off.
        if (list == nullptr) return;
        watch_.SetModel(list);
        list->AddViewer(&watch_, false);
    } else {
        watched->RemoveViewer(&watch_);
        watch_.SetModel(nullptr);
    }
}

VIEW_LIST_ADAPTER::~VIEW_LIST_ADAPTER() {
    filter_.reset();
    comparison_.reset();
    rows_.Free();
}

void VIEW_LIST_ADAPTER::GetItemVariant(VARIANT& out, int32_t index) {
    if (index < 0 || index >= rows_.GetCount()) {
        out.SetNil();
        return;
    }
    out.Assign(rows_[index]);
}

IMODEL* VIEW_LIST_ADAPTER::GetItemModel(int32_t index) {
    if (index < 0 || index >= rows_.GetCount()) return nullptr;
    return rows_[index].GetType() == VT_MODEL ? rows_[index].GetModel() : nullptr;
}

int32_t VIEW_LIST_ADAPTER::GetItemRange(int32_t* first, int32_t* last) {
    const int32_t count = rows_.GetCount();
    *first = count > 0 ? 0 : -1;
    *last = count - 1;
    return count;
}

void VIEW_LIST_ADAPTER::NotifyItemsChanged(int32_t, int32_t) { NotifyViewers(); }

IMODEL* VIEW_LIST_ADAPTER::GetMember(int32_t kind, const char* name, int32_t length) {
    ILIST_MODEL* list = GetUnderlying();
    return list != nullptr ? list->GetMember(kind, name, length) : nullptr;
}

IMODEL* VIEW_LIST_ADAPTER::GetOwnMember(int32_t kind, const char* name, int32_t length) {
    ILIST_MODEL* list = GetUnderlying();
    return list != nullptr ? list->GetOwnMember(kind, name, length) : nullptr;
}

MEMBER_ENUMERATOR* VIEW_LIST_ADAPTER::CreateMemberEnumerator() {
    ILIST_MODEL* list = GetUnderlying();
    return list != nullptr ? list->CreateMemberEnumerator() : nullptr;
}

bool VIEW_LIST_ADAPTER::IsValid() {
    ILIST_MODEL* list = GetUnderlying();
    return list != nullptr && list->IsValid();
}

void VIEW_LIST_ADAPTER::SetValid(bool valid) {
    if (ILIST_MODEL* list = GetUnderlying()) list->SetValid(valid);
}

// Passed on untranslated: the index counts positions in the underlying list, not in the filtered
// rows.
int32_t VIEW_LIST_ADAPTER::GetCurrentIndex() {
    ILIST_MODEL* list = GetUnderlying();
    return list != nullptr ? list->GetCurrentIndex() : -1;
}

void VIEW_LIST_ADAPTER::SetCurrentIndex(int32_t index) {
    if (ILIST_MODEL* list = GetUnderlying()) list->SetCurrentIndex(index);
}

DYNAMIC_OBJECT* VIEW_LIST_ADAPTER::GetListObject() {
    ILIST_MODEL* list = GetUnderlying();
    return list != nullptr ? list->GetListObject() : nullptr;
}
