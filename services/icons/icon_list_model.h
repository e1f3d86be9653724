// The list model "icons" of the icon manager: one ICON_INDEX_MODEL per
// listed icon, an int model that answers the icon's number and ignores
// sets.
#pragma once

#include <memory>
#include <vector>

#include "databind/list_model.h"
#include "databind/value_models.h"

class ICON_INDEX_MODEL : public INT_VALUE_MODEL {
public:
    explicit ICON_INDEX_MODEL(int32_t index) { value_ = index; }
    void Set(int32_t) override {}
};

class ICON_LIST_MODEL : public LIST_MODEL_BASE {
public:
    // Destroys the old items, makes one item per number and tells the
    // viewers.
    void Replace(const std::vector<int32_t>& indices);

    int32_t GetSize() override { return static_cast<int32_t>(items_.size()); }
    IMODEL* GetItemModel(int32_t index) override;

private:
    std::vector<std::unique_ptr<ICON_INDEX_MODEL>> items_;
};
