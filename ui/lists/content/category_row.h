// CATEGORY_ROW: one row of the content list's "category_list": the
// category's display name ("name") and id ("id").
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "databind/model_node.h"
#include "databind/value_models.h"

class CATEGORY_ROW : public MODEL_NODE {
public:
    CATEGORY_ROW(const WSTRING& name, int32_t id);
    ~CATEGORY_ROW() override;

    WSTRING GetName() { return name_.Get(); }
    int32_t GetId() { return id_.Get(); }

private:
    WSTRING_VALUE_MODEL name_;
    INT_VALUE_MODEL id_;
};
