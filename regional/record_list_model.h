// RECORD_LIST_MODEL<RECORD>: the list model of the installed languages or
// voices: a vector of row records, each row's item being its record's
// member node. The rows only point at the records, which the regional
// module owns.
#pragma once

#include <cstdint>
#include <vector>

#include "databind/list_model.h"

template <typename RECORD>
class RECORD_LIST_MODEL : public LIST_MODEL_BASE {
public:
    RECORD_LIST_MODEL() { list_.GetIndexModel()->Set(-1); }
    ~RECORD_LIST_MODEL() override = default;

    int32_t GetSize() override { return static_cast<int32_t>(rows_.size()); }
    IMODEL* GetItemModel(int32_t index) override {
        RECORD* record = At(index);
        return record ? &record->GetMembers() : nullptr;
    }
    void* GetItem(int32_t index) override { return At(index); }
    void* GetCurrentItem() override { return At(GetCurrentIndex()); }

    // The record of row r, or null outside the rows.
    RECORD* At(int32_t index) const {
        if (index < 0 || index >= static_cast<int32_t>(rows_.size())) return nullptr;
        return rows_[static_cast<size_t>(index)];
    }
    std::vector<RECORD*>& Rows() { return rows_; }

private:
    std::vector<RECORD*> rows_;
};
