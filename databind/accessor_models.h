// Accessor models: models whose value lives in an owner object and is read
// and written through a getter and a setter. The owner (not owned) may be
// null; the getter must be set whenever there is an owner; without a
// setter the model is read-only. No hook, no validity, no read-only flag.
//
// Set asks the getter first and calls the setter only for a different
// value, then notifies the accessor's own viewers.
#pragma once

#include "basic/date_time.h"
#include "basic/some_model.h"

class ACCESSOR_BOOL_MODEL : public SOME_MODEL<bool, MODEL_KIND_BOOL> {
public:
    typedef bool (*GETTER)(void* owner);
    typedef void (*SETTER)(void* owner, bool value);

    ACCESSOR_BOOL_MODEL(void* owner, GETTER getter, SETTER setter) : owner_(owner), getter_(getter), setter_(setter) {}

    // False without owner.
    bool Get() override;
    void Set(bool value) override;

private:
    void* owner_;
    GETTER getter_;
    SETTER setter_;
};

class ACCESSOR_INT_MODEL : public INT_MODEL {
public:
    typedef int32_t (*GETTER)(void* owner);
    typedef void (*SETTER)(void* owner, int32_t value);

    ACCESSOR_INT_MODEL(void* owner, GETTER getter, SETTER setter) : owner_(owner), getter_(getter), setter_(setter) {}

    // 0 without owner.
    int32_t Get() override;
    void Set(int32_t value) override;

private:
    void* owner_;
    GETTER getter_;
    SETTER setter_;
};

class ACCESSOR_DATE_MODEL : public SOME_MODEL<DATETYPE, MODEL_KIND_DATE> {
public:
    typedef DATETYPE (*GETTER)(void* owner);
    typedef void (*SETTER)(void* owner, const DATETYPE& value);

    ACCESSOR_DATE_MODEL(void* owner, GETTER getter, SETTER setter) : owner_(owner), getter_(getter), setter_(setter) {}

    // The unset date without owner.
    DATETYPE Get() override;
    // Equal when the four date bytes are.
    void Set(const DATETYPE& value) override;

private:
    void* owner_;
    GETTER getter_;
    SETTER setter_;
};

class ACCESSOR_TIME_MODEL : public SOME_MODEL<TIMETYPE, MODEL_KIND_TIME> {
public:
    typedef TIMETYPE (*GETTER)(void* owner);
    typedef void (*SETTER)(void* owner, const TIMETYPE& value);

    ACCESSOR_TIME_MODEL(void* owner, GETTER getter, SETTER setter) : owner_(owner), getter_(getter), setter_(setter) {}

    // -1 (no time) without owner.
    TIMETYPE Get() override;
    void Set(const TIMETYPE& value) override;

private:
    void* owner_;
    GETTER getter_;
    SETTER setter_;
};
