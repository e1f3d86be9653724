#include "filesys/release_item_list.h"

#include "databind/value_models.h"

RELEASE_ITEM_LIST::RELEASE_ITEM_LIST() = default;

RELEASE_ITEM_LIST::~RELEASE_ITEM_LIST() = default;

void RELEASE_ITEM_LIST::Append(const WSTRING& path) {
    auto item = std::make_unique<WSTRING_VALUE_MODEL>();
    item->SetDirect(path);
    items_.push_back(std::move(item));
    NotifyViewers();
}

void RELEASE_ITEM_LIST::SetCurrentIndex(int32_t index) {
    if (index == -1 || items_.empty()) {
        current_ = -1;
    } else if (index < 0) {
        current_ = 0;
    } else if (index >= GetSize()) {
        current_ = GetSize() - 1;
    } else {
        current_ = index;
    }
    NotifyViewers();
}

IMODEL* RELEASE_ITEM_LIST::GetItemModel(int32_t index) {
    if (index < 0 || index >= GetSize()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}
