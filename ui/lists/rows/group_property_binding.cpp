/*
 * Evaluates the bound expression into a temporary value and hands it to the group's setter.
 */
#include "ui/lists/rows/group_property_binding.h"

#include "basic/variant.h"
#include "ui/lists/rows/list_row_group.h"

void GROUP_PROPERTY_BINDING::Update() {
    VARIANT value;
    Evaluate(value);
    group_->SetProperty(property_, value);
    value.Clear();
}
