// PERSISTENT_VAR_MODEL: a model over a value that the persistent variables
// keep, tied to the value's persistence record: every change it tells its
// viewers also marks the record changed while the record is persistent, so
// the next save writes it.
#pragma once

#include "basic/untyped_model.h"
#include "basic/variant.h"

#include <cstdint>

// What the persistent variables keep about one value.
struct PERSISTENCE_RECORD {
    uint8_t persistent = 0;   // the value is saved at all
    uint8_t changed = 0;      // changed since the last save
};

class PERSISTENT_VAR_MODEL : public UNTYPED_MODEL {
public:
    // The record is borrowed and outlives the model; null: no record.
    explicit PERSISTENT_VAR_MODEL(PERSISTENCE_RECORD* record) : record_(record) {}
    ~PERSISTENT_VAR_MODEL() override;

    // Tells the viewers, then marks a persistent record changed.
    void NotifyViewers() override;
    bool HoldsValue() override { return true; }
    void GetValue(VARIANT& out) override;
    // Stores a different value and notifies; an equal one changes nothing.
    void SetValue(const VARIANT& value) override;

private:
    VARIANT value_;
    PERSISTENCE_RECORD* record_;
};
