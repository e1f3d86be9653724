/*
 * Holds one value; storing a different one tells the viewers and marks a persistent record
 * changed.
 */
#include "ui/description/persistent_var_model.h"

PERSISTENT_VAR_MODEL::~PERSISTENT_VAR_MODEL() { value_.Clear(); }

void PERSISTENT_VAR_MODEL::NotifyViewers() {
    IMODEL::NotifyViewers();
    if (record_ != nullptr && record_->persistent != 0) record_->changed = 1;
}

void PERSISTENT_VAR_MODEL::GetValue(VARIANT& out) { out.Assign(value_); }

void PERSISTENT_VAR_MODEL::SetValue(const VARIANT& value) {
    // A value of another type is stored even when it compares equal.
    if (value.GetType() == value_.GetType() && VARIANT::Compare(value, value_) == 0) return;
    value_.Assign(value);
    NotifyViewers();
}
