/*
 * Reads and writes values through function pointers on the owner, keeping no copy here. Set does
 * the notifying, so a change made directly in the owner is not announced by this code.
 */
#include "databind/accessor_models.h"

bool ACCESSOR_BOOL_MODEL::Get() { return owner_ != nullptr && getter_(owner_); }

void ACCESSOR_BOOL_MODEL::Set(bool value) {
    if (owner_ == nullptr || setter_ == nullptr) return;
    if (getter_(owner_) == value) return;
    setter_(owner_, value);
    NotifyViewers();
}

int32_t ACCESSOR_INT_MODEL::Get() { return owner_ != nullptr ? getter_(owner_) : 0; }

void ACCESSOR_INT_MODEL::Set(int32_t value) {
    if (owner_ == nullptr || setter_ == nullptr) return;
    // With 5 already in the owner, Set(5) ends here without calling the setter.
    if (getter_(owner_) == value) return;
    setter_(owner_, value);
    NotifyViewers();
}

DATETYPE ACCESSOR_DATE_MODEL::Get() { return owner_ != nullptr ? getter_(owner_) : DATETYPE(); }

void ACCESSOR_DATE_MODEL::Set(const DATETYPE& value) {
    if (owner_ == nullptr || setter_ == nullptr) return;
    if (getter_(owner_).GetPacked() == value.GetPacked()) return;
    setter_(owner_, value);
    NotifyViewers();
}

TIMETYPE ACCESSOR_TIME_MODEL::Get() {
    if (owner_ != nullptr) return getter_(owner_);
    TIMETYPE none;
    none.value = -1;
    return none;
}

void ACCESSOR_TIME_MODEL::Set(const TIMETYPE& value) {
    if (owner_ == nullptr || setter_ == nullptr) return;
    if (getter_(owner_).value == value.value) return;
    setter_(owner_, value);
    // Notifying comes after the setter so that a viewer calling Get in response reads the new
    // value.
    NotifyViewers();
}
