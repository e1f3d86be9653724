// LUA_SCRIPT_MODEL: the second interface of every model the script
// bindings make, by which they recognise their own models and tell plain,
// saved and proxy models apart. Destroying through it destroys the whole
// model.
//
// The plain script models: one per value kind, each the value model of its
// kind with this interface. The coordinate models keep "valid" in step with
// the stored coordinate (see SetScriptCoordinate).
//
//     std::unique_ptr<LUA_SCRIPT_MODEL> owned(new LUA_SCRIPT_INT_MODEL());
#pragma once

#include "databind/datetime_value_model.h"
#include "databind/value_models.h"
#include "script/models/script_model_lifetime.h"

class IMODEL;

class LUA_SCRIPT_MODEL {
public:
    virtual bool IsProxy() const = 0;
    virtual bool IsSaved() const = 0;
    virtual ~LUA_SCRIPT_MODEL() = default;
};

// The script model interface of a model, or null when the bindings did not
// make it.
LUA_SCRIPT_MODEL* AsScriptModel(IMODEL* model);

// A viewer that runs a script may remove the model it watches (the row of
// a list, say): the model is then destroyed once its set has returned.
template <typename BASE>
class LUA_PLAIN_SCRIPT_MODEL : public BASE, public LUA_SCRIPT_MODEL, public LUA_REENTRANT_MODEL {
public:
    using T = typename BASE::T;

    bool IsProxy() const override { return false; }
    bool IsSaved() const override { return false; }
    void Set(MODEL_ARG<T> value) override {
        RUNNING_CALL running(this);
        BASE::Set(value);
    }
    void NotifyViewers() override {
        RUNNING_CALL running(this);
        BASE::NotifyViewers();
    }
};

// The coordinate set of the script coordinate models: unless read-only, a
// changed coordinate is stored and notified once; then, always, "valid" is
// set to whether neither component is the unset mark 0x7D000000 and not
// both are 0.
template <typename BASE>
class LUA_SCRIPT_GCOOR_SET : public BASE {
public:
    void Set(const GCOOR& value) override {
        if (!this->IsReadOnly()) this->StoreAndNotify(value);
        this->SetValid(IsValidScriptCoordinate(this->value_));
    }
    static bool IsValidScriptCoordinate(const GCOOR& c) {
        const int32_t unset = 0x7D000000;
        return c.latitude != unset && c.longitude != unset && !(c.latitude == 0 && c.longitude == 0);
    }
};

typedef LUA_PLAIN_SCRIPT_MODEL<BOOL_VALUE_MODEL> LUA_SCRIPT_BOOL_MODEL;
typedef LUA_PLAIN_SCRIPT_MODEL<INT_VALUE_MODEL> LUA_SCRIPT_INT_MODEL;
typedef LUA_PLAIN_SCRIPT_MODEL<QWORD_VALUE_MODEL> LUA_SCRIPT_QWORD_MODEL;
typedef LUA_PLAIN_SCRIPT_MODEL<DOUBLE_VALUE_MODEL> LUA_SCRIPT_DOUBLE_MODEL;
typedef LUA_PLAIN_SCRIPT_MODEL<CSTRING_VALUE_MODEL> LUA_SCRIPT_CSTRING_MODEL;
typedef LUA_PLAIN_SCRIPT_MODEL<WSTRING_VALUE_MODEL> LUA_SCRIPT_WSTRING_MODEL;
typedef LUA_PLAIN_SCRIPT_MODEL<DATE_VALUE_MODEL> LUA_SCRIPT_DATE_MODEL;
typedef LUA_PLAIN_SCRIPT_MODEL<DATETIME_VALUE_MODEL> LUA_SCRIPT_DATETIME_MODEL;
typedef LUA_PLAIN_SCRIPT_MODEL<TIME_VALUE_MODEL> LUA_SCRIPT_TIME_MODEL;
typedef LUA_PLAIN_SCRIPT_MODEL<TIMESPAN_VALUE_MODEL> LUA_SCRIPT_TIMESPAN_MODEL;
typedef LUA_PLAIN_SCRIPT_MODEL<LUA_SCRIPT_GCOOR_SET<GCOOR_VALUE_MODEL>> LUA_SCRIPT_GCOOR_MODEL;
