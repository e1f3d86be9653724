/*
 * Keeps one text model per path and announces each addition to the list's viewers.
 */
#include "filesys/release_item_list.h"

#include "databind/value_models.h"

RELEASE_ITEM_LIST::RELEASE_ITEM_LIST() = default;

RELEASE_ITEM_LIST::~RELEASE_ITEM_LIST() = default;

void RELEASE_ITEM_LIST::Append(const WSTRING& path) {
    auto item = std::make_unique<WSTRING_VALUE_MODEL>();
    item->SetDirect(path);
    items_.push_back(std::move(item));
    // Taken after the insertion, so the third path is announced as the range 2 to 2.
    const int32_t last = GetSize() - 1;
    NotifyItemsChanged(last, last);
}

IMODEL* RELEASE_ITEM_LIST::GetItemModel(int32_t index) {
    if (index < 0 || index >= GetSize()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}
