/*
 * Rebuilds the icon list's item models as a whole and lends out item pointers that stay valid
 * until the next rebuild.
 */
#include "services/icons/icon_list_model.h"

void ICON_LIST_MODEL::Replace(const std::vector<int32_t>& indices) {
    items_.clear();
    items_.reserve(indices.size());
    for (int32_t index : indices) items_.push_back(std::make_unique<ICON_INDEX_MODEL>(index));
    NotifyItemsChanged(0, -1);
}

IMODEL* ICON_LIST_MODEL::GetItemModel(int32_t index) {
    if (index < 0 || index >= GetSize()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}
