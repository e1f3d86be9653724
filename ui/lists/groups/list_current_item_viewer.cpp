/*
 * Follows a list and keeps a second viewer on one of its items. Binding only sets the list here
 * and on the wrapped viewer; the item is chosen when an update arrives.
 */
#include "ui/lists/groups/list_current_item_viewer.h"

#include "basic/imodel.h"
#include "databind/ilist_model.h"

LIST_CURRENT_ITEM_VIEWER::LIST_CURRENT_ITEM_VIEWER(std::unique_ptr<VIEWER> wrapped, VIEWER* itemViewer)
    : wrapped_(std::move(wrapped)), itemViewer_(itemViewer) {}

LIST_CURRENT_ITEM_VIEWER::~LIST_CURRENT_ITEM_VIEWER() {
    ReleaseBoundModel();
    if (wrapped_ != nullptr) wrapped_->SetModel(nullptr);
}

// The static cast relies on SetModel, which binds only what passed its dynamic cast.
ILIST_MODEL* LIST_CURRENT_ITEM_VIEWER::GetList() const { return static_cast<ILIST_MODEL*>(ModelInWord()); }

void LIST_CURRENT_ITEM_VIEWER::SetModel(IMODEL* model) {
    ILIST_MODEL* list = dynamic_cast<ILIST_MODEL*>(model);
    ReplaceBoundModel(list);
    if (wrapped_ != nullptr) wrapped_->SetModel(list);
}

int32_t LIST_CURRENT_ITEM_VIEWER::GetModelKind() { return MODEL_KIND_LIST; }

void LIST_CURRENT_ITEM_VIEWER::Update() { OnListChanged(); }

void LIST_CURRENT_ITEM_VIEWER::OnListChanged() {
    ILIST_MODEL* list = GetList();
    if (list != nullptr && enabled_ && hasIndex_ && itemViewer_ != nullptr) {
        const int32_t size = list->GetSize();
        // With 5 items, -1 becomes 4, while -6 becomes -1 and so gives a null item.
        const int32_t index = index_ < 0 ? index_ + size : index_;
        IMODEL* item = index >= 0 && index < size ? list->GetItemModel(index) : nullptr;
        // An unchanged item is not bound again.
        if (item != itemViewer_->GetModel()) itemViewer_->BindAndAttach(item);
    }
    if (wrapped_ != nullptr) wrapped_->Update();
}
