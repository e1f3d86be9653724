/*
 * Gives the typed model interfaces their run-time identity: an id and a printable name per value
 * kind, plus the int model's range. The virtual GetTypeId answers through the static
 * GetStaticTypeId, which works on a slot of the class's own; INT_MODEL has a separate slot from
 * its base. An object at the end runs the id functions during static initialisation, while names
 * are built when first asked for. A new kind needs a ValueTypeName specialisation, an
 * instantiation and a line in the initialiser.
 */
#include "basic/some_model.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "basic/type_name.h"

#include <limits>

namespace {

// The value-type names used as template arguments of the type names.
template <typename T>
const char* ValueTypeName();
// The general template has no body, so a value type without a specialisation does not link. The
// texts become part of the composed type names.
template <> const char* ValueTypeName<bool>() { return "bool"; }
template <> const char* ValueTypeName<int32_t>() { return "signed int"; }
template <> const char* ValueTypeName<uint64_t>() { return "unsigned long long"; }
template <> const char* ValueTypeName<double>() { return "double"; }
template <> const char* ValueTypeName<CSTRING>() { return "CSTRING"; }
template <> const char* ValueTypeName<WSTRING>() { return "WSTRING"; }
template <> const char* ValueTypeName<DATETYPE>() { return "DATETYPE"; }
template <> const char* ValueTypeName<DATETIMETYPE>() { return "DATETIMETYPE"; }
template <> const char* ValueTypeName<TIMETYPE>() { return "TIMETYPE"; }
template <> const char* ValueTypeName<TIMESPAN>() { return "TIMESPAN"; }
template <> const char* ValueTypeName<GCOOR>() { return "GCOOR"; }

int32_t g_intModelTypeId = 0;

}  // namespace

template <typename T, int32_t KIND>
int32_t SOME_MODEL<T, KIND>::typeId_ = 0;

template <typename T, int32_t KIND>
int32_t SOME_MODEL<T, KIND>::GetTypeId() {
    return GetStaticTypeId();
}

// The requested kind is ignored: the same object comes back whatever is asked.
template <typename T, int32_t KIND>
IMODEL* SOME_MODEL<T, KIND>::AsKind(int32_t) {
    return this;
}

template <typename T, int32_t KIND>
int32_t SOME_MODEL<T, KIND>::GetStaticTypeId() {
    return AssignTypeId(typeId_);
}

template <typename T, int32_t KIND>
const TYPE_NAME& SOME_MODEL<T, KIND>::GetStaticTypeName() {
    // Built once, at the first call, and kept until the program ends, so callers may hold the
    // reference.
    static const TYPE_NAME name =
        TYPE_NAME::ComposeTemplate("SOME_MODEL", TYPE_NAME::Make(ValueTypeName<T>()), FormatTypeNameInt(KIND));
    return name;
}

// These must follow the member definitions above. Each pairs with an extern template line in the
// header; without it, users of that kind would not link.
template class SOME_MODEL<bool, MODEL_KIND_BOOL>;
template class SOME_MODEL<int32_t, MODEL_KIND_INT>;
template class SOME_MODEL<uint64_t, MODEL_KIND_QWORD>;
template class SOME_MODEL<double, MODEL_KIND_DOUBLE>;
template class SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>;
template class SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>;
template class SOME_MODEL<DATETYPE, MODEL_KIND_DATE>;
template class SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>;
template class SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>;
template class SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>;
template class SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>;

int32_t INT_MODEL::GetTypeId() { return GetStaticTypeId(); }

int32_t INT_MODEL::GetMin() { return std::numeric_limits<int32_t>::min(); }

int32_t INT_MODEL::GetMax() { return std::numeric_limits<int32_t>::max(); }

int32_t INT_MODEL::GetStaticTypeId() { return AssignTypeId(g_intModelTypeId); }

const TYPE_NAME& INT_MODEL::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("INT_MODEL");
    return name;
}

namespace {

// Fixes the ids of the base and the typed interfaces at start-up, before
// any other thread exists.
struct TYPE_ID_INITIALISER {
    TYPE_ID_INITIALISER() {
        IMODEL::GetStaticTypeId();
        SOME_MODEL<bool, MODEL_KIND_BOOL>::GetStaticTypeId();
        SOME_MODEL<int32_t, MODEL_KIND_INT>::GetStaticTypeId();
        INT_MODEL::GetStaticTypeId();
        SOME_MODEL<uint64_t, MODEL_KIND_QWORD>::GetStaticTypeId();
        SOME_MODEL<double, MODEL_KIND_DOUBLE>::GetStaticTypeId();
        SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>::GetStaticTypeId();
        SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>::GetStaticTypeId();
        SOME_MODEL<DATETYPE, MODEL_KIND_DATE>::GetStaticTypeId();
        SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>::GetStaticTypeId();
        SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>::GetStaticTypeId();
        SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>::GetStaticTypeId();
        SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>::GetStaticTypeId();
    }
};
// The id slots are constant-initialised to 0 before this constructor runs, so no later
// initialisation of them can undo its work.
const TYPE_ID_INITIALISER g_typeIdInitialiser;

}  // namespace

