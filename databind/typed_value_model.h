// TYPED_VALUE_MODEL<I>: the value-holding model of interface I. It holds,
// behind the viewer list, an owned change hook (none at first), the
// validity word (an owned SIMPLE_BOOL_MODEL or null, with bit 0 as the
// read-only flag) and the value, which starts at the kind's default.
//
// Set ignores a read-only model and an equal value (by the kind's rule);
// else it stores the value and notifies: the hook first, then the viewers.
// The one member is "valid" (exactly 5 characters, any requested kind),
// the validity model, created when first asked for.
//
// The eleven instances are compiled once, in typed_value_model.cpp; the
// classes users name are in value_models.h.
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "databind/change_hook.h"

#include <memory>

class SIMPLE_BOOL_MODEL;

// The kinds' equality rules of Set (numbers compare numerically: 0.0 equals
// -0.0 and NaN equals nothing; texts by their characters).
bool ValueEquals(bool a, bool b);
bool ValueEquals(int32_t a, int32_t b);
bool ValueEquals(uint64_t a, uint64_t b);
bool ValueEquals(double a, double b);
bool ValueEquals(const CSTRING& a, const CSTRING& b);
bool ValueEquals(const WSTRING& a, const WSTRING& b);
bool ValueEquals(const DATETYPE& a, const DATETYPE& b);
bool ValueEquals(const DATETIMETYPE& a, const DATETIMETYPE& b);
bool ValueEquals(const TIMETYPE& a, const TIMETYPE& b);
bool ValueEquals(const TIMESPAN& a, const TIMESPAN& b);
bool ValueEquals(const GCOOR& a, const GCOOR& b);

template <typename I>
class TYPED_VALUE_MODEL : public I {
public:
    using T = typename I::VALUE_TYPE;

    TYPED_VALUE_MODEL();
    // Destroys the hook and the validity model; the viewers are told that
    // the model is gone.
    ~TYPED_VALUE_MODEL() override;

    void NotifyViewers() override;
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    // True without a validity model, else its value.
    bool IsValid() override;
    // True on a model without validity model creates nothing; otherwise
    // the validity model (created holding true) is set, which notifies its
    // own viewers only.
    void SetValid(bool valid) override;
    T Get() override { return value_; }
    void Set(MODEL_ARG<T> value) override;

    virtual bool IsReadOnly();
    virtual void SetReadOnly(bool readOnly);

    // The hook slot: a second hook is chained behind the first. Answers
    // the added hook, borrowed, for RemoveChangeHook.
    CHANGE_HOOK* AddChangeHook(std::unique_ptr<CHANGE_HOOK> hook) { return hooks_.Add(std::move(hook)); }
    // Destroys the hook (after the notification that runs it, if any) and
    // leaves the others in force.
    void RemoveChangeHook(const CHANGE_HOOK* hook) { hooks_.Remove(hook); }
    CHANGE_HOOK* GetChangeHook() const { return hooks_.Get(); }

protected:
    static constexpr uintptr_t READ_ONLY = 1;
    static constexpr uintptr_t FLAG_BITS = 3;

    // Stores and notifies without looking at the read-only flag.
    void StoreAndNotify(MODEL_ARG<T> value);
    // Tells the hook, when there is one, of the current value.
    void TellHook();
    SIMPLE_BOOL_MODEL* GetValidityModel() const {
        return reinterpret_cast<SIMPLE_BOOL_MODEL*>(validity_ & ~FLAG_BITS);
    }
    // The "valid" member, created holding true when first asked for; null
    // when it cannot be allocated.
    IMODEL* FindValidMember(const char* name, int32_t length);

    CHANGE_HOOK_SLOT hooks_;
    uintptr_t validity_;
    T value_;
};

extern template class TYPED_VALUE_MODEL<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
extern template class TYPED_VALUE_MODEL<INT_MODEL>;
extern template class TYPED_VALUE_MODEL<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>;
extern template class TYPED_VALUE_MODEL<SOME_MODEL<double, MODEL_KIND_DOUBLE>>;
extern template class TYPED_VALUE_MODEL<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>;
extern template class TYPED_VALUE_MODEL<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>;
extern template class TYPED_VALUE_MODEL<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>;
extern template class TYPED_VALUE_MODEL<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>;
extern template class TYPED_VALUE_MODEL<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>;
extern template class TYPED_VALUE_MODEL<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>;
extern template class TYPED_VALUE_MODEL<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>;
