// MODEL_VECTOR_LIST<ROW>: a list model over a vector of rows, each row a
// model itself (its item model). The list only points at the rows: their
// owner appends, sorts and deletes them, and tells the list afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "databind/list_model.h"

template <typename ROW>
class MODEL_VECTOR_LIST : public LIST_MODEL_BASE {
public:
    MODEL_VECTOR_LIST() { list_.GetIndexModel()->Set(-1); }
    // Forgets the rows without touching them.
    ~MODEL_VECTOR_LIST() override = default;

    int32_t GetSize() override { return static_cast<int32_t>(rows_.size()); }
    IMODEL* GetItemModel(int32_t index) override { return At(index); }
    void* GetItem(int32_t index) override { return At(index); }
    void* GetCurrentItem() override { return At(GetCurrentIndex()); }

    // Row i, or null outside the list.
    ROW* At(int32_t index) const {
        if (index < 0 || index >= static_cast<int32_t>(rows_.size())) return nullptr;
        return rows_[static_cast<size_t>(index)];
    }
    std::vector<ROW*>& Rows() { return rows_; }

private:
    std::vector<ROW*> rows_;
};
