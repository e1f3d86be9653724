/*
 * Holds a date and time as one value and offers each half as a member model that reads and writes
 * through it. A write to a member goes through Set here, so the read-only check, the comparison
 * and the notifications are the same for whole and partial changes.
 */
#include "databind/datetime_value_model.h"

#include "databind/accessor_models.h"

#include <cstring>
#include <new>

namespace {

DATETYPE GetDatePart(void* owner) { return static_cast<DATETIME_VALUE_MODEL*>(owner)->Get().date; }

void SetDatePart(void* owner, const DATETYPE& date) {
    auto* model = static_cast<DATETIME_VALUE_MODEL*>(owner);
    // The whole value is read first, so the time is written back unchanged and only the date's
    // viewers and the model's own are told.
    DATETIMETYPE value = model->Get();
    value.date = date;
    model->Set(value);
}

TIMETYPE GetTimePart(void* owner) { return static_cast<DATETIME_VALUE_MODEL*>(owner)->Get().time; }

void SetTimePart(void* owner, const TIMETYPE& time) {
    auto* model = static_cast<DATETIME_VALUE_MODEL*>(owner);
    DATETIMETYPE value = model->Get();
    value.time = time;
    model->Set(value);
}

}  // namespace

DATETIME_VALUE_MODEL::~DATETIME_VALUE_MODEL() {
    delete date_;
    date_ = nullptr;
    delete time_;
    time_ = nullptr;
}

IMODEL* DATETIME_VALUE_MODEL::GetMember(int32_t kind, const char* name, int32_t length) {
    if (length == 4 && name != nullptr) {
        if (std::memcmp(name, "time", 4) == 0) {
            // A failed allocation returns null and leaves the pointer null, so the next request
            // tries again.
            if (time_ == nullptr) time_ = new (std::nothrow) ACCESSOR_TIME_MODEL(this, &GetTimePart, &SetTimePart);
            return time_;
        }
        if (std::memcmp(name, "date", 4) == 0) {
            if (date_ == nullptr) date_ = new (std::nothrow) ACCESSOR_DATE_MODEL(this, &GetDatePart, &SetDatePart);
            return date_;
        }
    }
    return TYPED_VALUE_MODEL::GetMember(kind, name, length);
}

void DATETIME_VALUE_MODEL::Set(const DATETIMETYPE& value) {
    if (IsReadOnly()) return;
    const bool dateChanged = value.date.GetPacked() != value_.date.GetPacked();
    const bool timeChanged = value.time.value != value_.time.value;
    if (!dateChanged && !timeChanged) return;
    // The value is stored before anyone is told, so viewers read the new one.
    value_ = value;
    if (date_ != nullptr && dateChanged) date_->NotifyViewers();
    if (time_ != nullptr && timeChanged) time_->NotifyViewers();
    TellHook();
    // The base version is named because this class's NotifyViewers would tell both members and the
    // hook again.
    IMODEL::NotifyViewers();
}

void DATETIME_VALUE_MODEL::NotifyViewers() {
    if (time_ != nullptr) time_->NotifyViewers();
    if (date_ != nullptr) date_->NotifyViewers();
    TellHook();
    IMODEL::NotifyViewers();
}
