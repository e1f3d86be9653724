/*
 * Implements the value models: one value, a validity word and the change notification. Set checks
 * the read-only flag and passes on to StoreAndNotify, which drops equal values, stores the new one
 * and calls the virtual NotifyViewers; that tells the hook before the viewers. The validity model
 * is created lazily, by a lookup of "valid" or by the first SetValid(false), and shares its word
 * with the flag bits, so each write to that word has to keep the other part.
 */
#include "databind/typed_value_model.h"

#include "databind/change_hook.h"
#include "databind/kind_defaults.h"
#include "databind/simple_bool_model.h"

#include <cstring>
#include <new>

bool ValueEquals(bool a, bool b) { return a == b; }
bool ValueEquals(int32_t a, int32_t b) { return a == b; }
bool ValueEquals(uint64_t a, uint64_t b) { return a == b; }
// Numeric, not bitwise: 0.0 equals -0.0 and NaN equals nothing.
bool ValueEquals(double a, double b) { return !(a != b); }
bool ValueEquals(const CSTRING& a, const CSTRING& b) { return std::strcmp(a.GetText(), b.GetText()) == 0; }
bool ValueEquals(const WSTRING& a, const WSTRING& b) { return a.Compare(b.GetText()) == 0; }
bool ValueEquals(const DATETYPE& a, const DATETYPE& b) { return a.GetPacked() == b.GetPacked(); }
// Both parts count: the same time on another date is a different value.
bool ValueEquals(const DATETIMETYPE& a, const DATETIMETYPE& b) {
    return a.date.GetPacked() == b.date.GetPacked() && a.time.value == b.time.value;
}
bool ValueEquals(const TIMETYPE& a, const TIMETYPE& b) { return a.value == b.value; }
bool ValueEquals(const TIMESPAN& a, const TIMESPAN& b) { return a.value == b.value; }
bool ValueEquals(const GCOOR& a, const GCOOR& b) { return a.longitude == b.longitude && a.latitude == b.latitude; }

// A zero word means no validity model and not read-only, which makes a new model valid and
// writable.
template <typename I>
TYPED_VALUE_MODEL<I>::TYPED_VALUE_MODEL() : validity_(0), value_(KindDefault<T>()) {}

template <typename I>
TYPED_VALUE_MODEL<I>::~TYPED_VALUE_MODEL() {
    delete GetValidityModel();
    // Drops the pointer to the deleted model and keeps the flags, so GetValidityModel answers null
    // from here on.
    validity_ &= FLAG_BITS;
}

template <typename I>
void TYPED_VALUE_MODEL<I>::TellHook() {
    hooks_.Notify(&value_, this);
}

template <typename I>
void TYPED_VALUE_MODEL<I>::NotifyViewers() {
    TellHook();
    // The qualified call goes straight to the base; an unqualified one would call this override
    // again without end.
    IMODEL::NotifyViewers();
}

template <typename I>
IMODEL* TYPED_VALUE_MODEL<I>::FindValidMember(const char* name, int32_t length) {
    // The length is tested first, so memcmp reads exactly five bytes and the name needs no
    // terminator.
    if (length != 5 || name == nullptr || std::memcmp(name, "valid", 5) != 0) return nullptr;
    if (GetValidityModel() == nullptr) {
        SIMPLE_BOOL_MODEL* created = new (std::nothrow) SIMPLE_BOOL_MODEL(true);
        if (created == nullptr) return nullptr;
        // The low two bits of the pointer are free because the object is aligned to at least 4
        // bytes; the flags are carried over into them.
        validity_ = reinterpret_cast<uintptr_t>(created) | (validity_ & FLAG_BITS);
    }
    return GetValidityModel();
}

template <typename I>
IMODEL* TYPED_VALUE_MODEL<I>::GetMember(int32_t, const char* name, int32_t length) {
    return FindValidMember(name, length);
}

template <typename I>
bool TYPED_VALUE_MODEL<I>::IsValid() {
    SIMPLE_BOOL_MODEL* validity = GetValidityModel();
    return validity == nullptr || validity->Get();
}

template <typename I>
void TYPED_VALUE_MODEL<I>::SetValid(bool valid) {
    // No model already means valid. For false, the model starts at true, so the Set below sees a
    // change and stores it.
    if (GetValidityModel() == nullptr) {
        if (valid) return;
        validity_ = reinterpret_cast<uintptr_t>(new SIMPLE_BOOL_MODEL(true)) | (validity_ & FLAG_BITS);
    }
    GetValidityModel()->Set(valid);
}

template <typename I>
void TYPED_VALUE_MODEL<I>::Set(MODEL_ARG<T> value) {
    if (IsReadOnly()) return;
    StoreAndNotify(value);
}

// The value is stored before anybody is told, so a hook or viewer that calls Get sees the new one.
// A viewer that sets the same value again ends at the equality test.
template <typename I>
void TYPED_VALUE_MODEL<I>::StoreAndNotify(MODEL_ARG<T> value) {
    if (ValueEquals(value, value_)) return;
    value_ = value;
    NotifyViewers();
}

template <typename I>
bool TYPED_VALUE_MODEL<I>::IsReadOnly() {
    return (validity_ & READ_ONLY) != 0;
}

template <typename I>
void TYPED_VALUE_MODEL<I>::SetReadOnly(bool readOnly) {
    validity_ = readOnly ? (validity_ | READ_ONLY) : (validity_ & ~READ_ONLY);
}

// The header declares these instances extern, so a new kind needs a line here and there, plus a
// ValueEquals and a KindDefault. The int kind is instantiated over INT_MODEL only.
template class TYPED_VALUE_MODEL<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
template class TYPED_VALUE_MODEL<INT_MODEL>;
template class TYPED_VALUE_MODEL<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>;
template class TYPED_VALUE_MODEL<SOME_MODEL<double, MODEL_KIND_DOUBLE>>;
template class TYPED_VALUE_MODEL<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>;
template class TYPED_VALUE_MODEL<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>;
template class TYPED_VALUE_MODEL<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>;
template class TYPED_VALUE_MODEL<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>;
template class TYPED_VALUE_MODEL<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>;
template class TYPED_VALUE_MODEL<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>;
template class TYPED_VALUE_MODEL<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>;
