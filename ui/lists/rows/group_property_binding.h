// GROUP_PROPERTY_BINDING: an expression binding of one property of a list
// row group: each new value goes through the group's attribute setter.
// The row cursor owns it and deletes it before the group goes.
#pragma once

#include "ui/description/expressions/expression_binding.h"

#include <cstdint>

class LIST_ROW_GROUP;

class GROUP_PROPERTY_BINDING : public EXPRESSION_BINDING {
public:
    GROUP_PROPERTY_BINDING(LIST_ROW_GROUP* group, uint32_t property) : group_(group), property_(property) {}

    void Update() override;

    LIST_ROW_GROUP* GetGroup() const { return group_; }
    uint32_t GetProperty() const { return property_; }

private:
    LIST_ROW_GROUP* group_;
    uint32_t property_;
};
