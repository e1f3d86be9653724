// The value-holding models of the value kinds. Owners construct them (the
// kind's default value, no hook, valid, writable) and then Set.
#pragma once

#include "databind/typed_value_model.h"

class BOOL_VALUE_MODEL : public TYPED_VALUE_MODEL<SOME_MODEL<bool, MODEL_KIND_BOOL>> {};
class INT_VALUE_MODEL : public TYPED_VALUE_MODEL<INT_MODEL> {};
class QWORD_VALUE_MODEL : public TYPED_VALUE_MODEL<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>> {};
class DOUBLE_VALUE_MODEL : public TYPED_VALUE_MODEL<SOME_MODEL<double, MODEL_KIND_DOUBLE>> {};
class DATE_VALUE_MODEL : public TYPED_VALUE_MODEL<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>> {};
class TIME_VALUE_MODEL : public TYPED_VALUE_MODEL<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>> {};
class TIMESPAN_VALUE_MODEL : public TYPED_VALUE_MODEL<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>> {};
class GCOOR_VALUE_MODEL : public TYPED_VALUE_MODEL<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>> {};

// The text models add the owner's direct set: like Set, but it ignores the
// read-only flag, so an owner can keep a text up to date that is read-only
// for everybody else.
class CSTRING_VALUE_MODEL : public TYPED_VALUE_MODEL<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>> {
public:
    void SetDirect(const CSTRING& value) { StoreAndNotify(value); }
};

class WSTRING_VALUE_MODEL : public TYPED_VALUE_MODEL<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>> {
public:
    void SetDirect(const WSTRING& value) { StoreAndNotify(value); }
};
