/*
 * Converts C++ values to script handles and leads a model of a value kind to the matching
 * conversion. ModelValueHandle switches on the model's kind, ReadAndMake reads the value through
 * the getter of that type, and overload resolution on the type picks the maker. Booleans, integers
 * and texts are set straight into a handle on the host's state; the other values are built by the
 * host's value types. A new kind therefore needs both a maker and a case.
 */
#include "script/models/model_value_handle.h"

#include "basic/some_model.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_value_types.h"

namespace {

// The cast is unchecked: T and KIND must be the pair that belongs to the model's GetKind(), which
// the switch in ModelValueHandle has to ensure.
template <typename T, int32_t KIND>
LuaObject ReadAndMake(ILUA* host, IMODEL* model) {
    return MakeValueHandle(host, static_cast<SOME_MODEL<T, KIND>*>(model)->Get());
}

}  // namespace

LuaObject MakeValueHandle(ILUA* host, bool value) {
    LuaObject out;
    out.SetBoolean(host->GetState(), value ? 1 : 0);
    return out;
}

LuaObject MakeValueHandle(ILUA* host, int32_t value) {
    LuaObject out;
    out.SetInteger(host->GetState(), value);
    return out;
}

LuaObject MakeValueHandle(ILUA* host, uint64_t value) { return host->GetValueTypes()->MakeQword(value); }

LuaObject MakeValueHandle(ILUA* host, double value) { return host->GetValueTypes()->MakeDouble(value); }

LuaObject MakeValueHandle(ILUA* host, const CSTRING& value) {
    LuaObject out;
    out.SetString(host->GetState(), value.GetText(), value.GetLength());
    return out;
}

LuaObject MakeValueHandle(ILUA* host, const WSTRING& value) {
    LuaObject out;
    out.SetWideString(host->GetState(), value.GetText(), value.GetLength());
    return out;
}

LuaObject MakeValueHandle(ILUA* host, const DATETYPE& value) { return host->GetValueTypes()->MakeDate(value); }

LuaObject MakeValueHandle(ILUA* host, const DATETIMETYPE& value) {
    return host->GetValueTypes()->MakeDateTime(value);
}

LuaObject MakeValueHandle(ILUA* host, const TIMETYPE& value) { return host->GetValueTypes()->MakeTime(value); }

LuaObject MakeValueHandle(ILUA* host, const TIMESPAN& value) { return host->GetValueTypes()->MakeTimeSpan(value); }

LuaObject MakeValueHandle(ILUA* host, const GCOOR& value) {
    // NewGcoor returns a pair; its second part is the script handle of the new object.
    return host->GetValueTypes()->GetGcoorClass()->NewGcoor(value).second;
}

bool ModelValueHandle(ILUA* host, IMODEL* model, LuaObject& out) {
    if (model == nullptr) return false;
    // Each case must repeat its own kind in the template arguments, with the value type of that
    // kind; a mismatch can compile and then read the model through the wrong interface.
    switch (model->GetKind()) {
        case MODEL_KIND_BOOL: out = ReadAndMake<bool, MODEL_KIND_BOOL>(host, model); return true;
        case MODEL_KIND_INT: out = ReadAndMake<int32_t, MODEL_KIND_INT>(host, model); return true;
        case MODEL_KIND_QWORD: out = ReadAndMake<uint64_t, MODEL_KIND_QWORD>(host, model); return true;
        case MODEL_KIND_DOUBLE: out = ReadAndMake<double, MODEL_KIND_DOUBLE>(host, model); return true;
        case MODEL_KIND_CSTRING: out = ReadAndMake<CSTRING, MODEL_KIND_CSTRING>(host, model); return true;
        case MODEL_KIND_WSTRING: out = ReadAndMake<WSTRING, MODEL_KIND_WSTRING>(host, model); return true;
        case MODEL_KIND_DATE: out = ReadAndMake<DATETYPE, MODEL_KIND_DATE>(host, model); return true;
        case MODEL_KIND_DATETIME: out = ReadAndMake<DATETIMETYPE, MODEL_KIND_DATETIME>(host, model); return true;
        case MODEL_KIND_TIME: out = ReadAndMake<TIMETYPE, MODEL_KIND_TIME>(host, model); return true;
        case MODEL_KIND_TIMESPAN: out = ReadAndMake<TIMESPAN, MODEL_KIND_TIMESPAN>(host, model); return true;
        case MODEL_KIND_GCOOR: out = ReadAndMake<GCOOR, MODEL_KIND_GCOOR>(host, model); return true;
        default: return false;
    }
}
