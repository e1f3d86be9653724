// POINTER_LIST_MODEL<ITEM, HOLDER>: the list model UI managers publish a
// plain array of objects with (message boxes, keyboard candidates, the
// rows of a list element). Each item is a model itself (its item model).
//
// HOLDER says who owns the items:
// - ITEM* (the default): the list only points at them; their owner makes
//   and deletes them and tells the list afterwards. Destroying the list
//   leaves them alive.
// - std::unique_ptr<ITEM> (OWNING_POINTER_LIST_MODEL): the list deletes
//   the items it still holds when it is destroyed.
//
// The list starts empty with no current item (index -1); an index outside
// 0 .. size - 1 answers null. Notifying runs the current-item model, then
// the list's viewers, then the size models. Main thread only.
#pragma once

#include "databind/list_model.h"

#include <cstdint>
#include <memory>
#include <vector>

template <typename ITEM, typename HOLDER = ITEM*>
class POINTER_LIST_MODEL : public LIST_MODEL_BASE {
public:
    POINTER_LIST_MODEL() { list_.GetIndexModel()->Set(-1); }
    ~POINTER_LIST_MODEL() override = default;

    int32_t GetSize() override { return static_cast<int32_t>(items_.size()); }
    IMODEL* GetItemModel(int32_t index) override { return At(index); }
    void* GetItem(int32_t index) override { return At(index); }
    void* GetCurrentItem() override { return At(GetCurrentIndex()); }

    // Item i, or null outside the list.
    ITEM* At(int32_t index) const {
        if (index < 0 || index >= static_cast<int32_t>(items_.size())) return nullptr;
        return Raw(items_[static_cast<size_t>(index)]);
    }
    std::vector<HOLDER>& Items() { return items_; }
    const std::vector<HOLDER>& Items() const { return items_; }

private:
    static ITEM* Raw(ITEM* item) { return item; }
    static ITEM* Raw(const std::unique_ptr<ITEM>& item) { return item.get(); }

    std::vector<HOLDER> items_;
};

template <typename ITEM>
using OWNING_POINTER_LIST_MODEL = POINTER_LIST_MODEL<ITEM, std::unique_ptr<ITEM>>;
