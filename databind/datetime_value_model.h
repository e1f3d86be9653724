// DATETIME_VALUE_MODEL: the date-and-time value model, with the members
// "date" and "time" (accessor models on the two parts, created when first
// asked for) besides "valid".
//
// A changing Set notifies the "date" member's viewers when the date
// changed, the "time" member's when the time changed, then the hook, then
// the model's own viewers. A set through a member stores the new
// date-and-time in this model.
#pragma once

#include "databind/typed_value_model.h"

class ACCESSOR_DATE_MODEL;
class ACCESSOR_TIME_MODEL;

class DATETIME_VALUE_MODEL : public TYPED_VALUE_MODEL<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>> {
public:
    DATETIME_VALUE_MODEL() : date_(nullptr), time_(nullptr) {}
    // Destroys the "date" member, then the "time" member.
    ~DATETIME_VALUE_MODEL() override;

    // "time" and "date" (exactly 4 characters), else "valid".
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    void Set(const DATETIMETYPE& value) override;
    // The "time" member's viewers, the "date" member's, the hook, the
    // model's own viewers.
    void NotifyViewers() override;

private:
    ACCESSOR_DATE_MODEL* date_;
    ACCESSOR_TIME_MODEL* time_;
};
