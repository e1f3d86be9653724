// SOME_MODEL<T, KIND>: the typed model interface of one value kind, with
// Get and Set of the value; INT_MODEL: the 32-bit int model with its range.
//
// Only the eleven kinds below exist; they are instantiated once, in
// some_model.cpp, so that users of this header compile no template code.
#pragma once

#include "basic/imodel.h"

#include <cstdint>
#include <type_traits>

class CSTRING;
class WSTRING;
class DATETYPE;
struct DATETIMETYPE;
struct TIMETYPE;
struct TIMESPAN;
struct GCOOR;
struct TYPE_NAME;

// How Set takes a value: numbers by value, the other types by reference.
template <typename T>
using MODEL_ARG = std::conditional_t<std::is_scalar<T>::value, T, const T&>;

template <typename T, int32_t KIND>
class SOME_MODEL : public IMODEL {
public:
    using VALUE_TYPE = T;
    static constexpr int32_t KIND_CODE = KIND;

    int32_t GetKind() const override { return KIND; }
    // The interface's own id; the value-holding, accessor and constant
    // models of the kind answer it too.
    int32_t GetTypeId() override;
    IMODEL* AsKind(int32_t kind) override;

    virtual T Get() = 0;
    virtual void Set(MODEL_ARG<T> value) = 0;

    static int32_t GetStaticTypeId();
    // "SOME_MODEL<value type,kind>", for example "SOME_MODEL<bool,2>".
    static const TYPE_NAME& GetStaticTypeName();

private:
    static int32_t typeId_;
};

extern template class SOME_MODEL<bool, MODEL_KIND_BOOL>;
extern template class SOME_MODEL<int32_t, MODEL_KIND_INT>;
extern template class SOME_MODEL<uint64_t, MODEL_KIND_QWORD>;
extern template class SOME_MODEL<double, MODEL_KIND_DOUBLE>;
extern template class SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>;
extern template class SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>;
extern template class SOME_MODEL<DATETYPE, MODEL_KIND_DATE>;
extern template class SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>;
extern template class SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>;
extern template class SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>;
extern template class SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>;

// The int model: full 32-bit range, its own type id and the type name
// "INT_MODEL". Every int model answers this id, not that of
// SOME_MODEL<signed int,3>.
class INT_MODEL : public SOME_MODEL<int32_t, MODEL_KIND_INT> {
public:
    int32_t GetTypeId() override;
    virtual int32_t GetMin();   // -2147483648
    virtual int32_t GetMax();   // 2147483647

    static int32_t GetStaticTypeId();
    static const TYPE_NAME& GetStaticTypeName();
};
