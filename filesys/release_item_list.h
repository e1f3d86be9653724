// RELEASE_ITEM_LIST: the list model (kind 13) of the paths that failed the
// release check, one wide-text item model per path, in the order of the
// failures. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "databind/list_model.h"

class WSTRING_VALUE_MODEL;

class RELEASE_ITEM_LIST : public LIST_MODEL_BASE {
public:
    RELEASE_ITEM_LIST();
    ~RELEASE_ITEM_LIST() override;

    // Appends an item and tells the viewers.
    void Append(const WSTRING& path);

    int32_t GetSize() override { return static_cast<int32_t>(items_.size()); }
    IMODEL* GetItemModel(int32_t index) override;

private:
    std::vector<std::unique_ptr<WSTRING_VALUE_MODEL>> items_;
};
