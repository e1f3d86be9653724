// Values of the value kinds as script values: one maker per value type,
// and the current value of a typed model (kinds 2 to 12) through them.
//
//     bool      -> boolean          int32_t  -> number
//     CSTRING   -> string           WSTRING  -> wide string
//     uint64_t, double, DATETYPE, DATETIMETYPE, TIMETYPE, TIMESPAN, GCOOR
//               -> a new object of the host's value-type class
//
// Texts always give a string (the empty text the empty string). Every
// handle is attached to the host's state.
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "script/bindings/lua_object.h"

#include <cstdint>

class ILUA;
class IMODEL;

LuaObject MakeValueHandle(ILUA* host, bool value);
LuaObject MakeValueHandle(ILUA* host, int32_t value);
LuaObject MakeValueHandle(ILUA* host, uint64_t value);
LuaObject MakeValueHandle(ILUA* host, double value);
LuaObject MakeValueHandle(ILUA* host, const CSTRING& value);
LuaObject MakeValueHandle(ILUA* host, const WSTRING& value);
LuaObject MakeValueHandle(ILUA* host, const DATETYPE& value);
LuaObject MakeValueHandle(ILUA* host, const DATETIMETYPE& value);
LuaObject MakeValueHandle(ILUA* host, const TIMETYPE& value);
LuaObject MakeValueHandle(ILUA* host, const TIMESPAN& value);
LuaObject MakeValueHandle(ILUA* host, const GCOOR& value);

// The script value of the model's current value, read through its typed
// getter; false (out unchanged) for a null model or one of another kind.
bool ModelValueHandle(ILUA* host, IMODEL* model, LuaObject& out);
