/*
 * Adapts the arguments of one script call to the typed getters and setters a native command uses.
 * Int, bool and text getters fetch the argument through TakeArgument and convert it here; the
 * other typed getters pass the whole list and the index to the host's value types. Setters build a
 * script value and end in AddResult, which also keeps it for GetResults. The state they share is
 * list_: the arguments, the results so far and the index last asked for or set.
 */
#include "script/models/lua_call_arguments.h"

#include "basic/variant.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_var_class.h"
#include "script/engine/core/lua_number_text.h"

#include <algorithm>
#include <cstdio>

LUA_CALL_ARGUMENTS::LUA_CALL_ARGUMENTS(ILUA* host, int32_t declared, const LuaObjectVector& arguments)
    : host_(host), declared_(declared) {
    list_.arguments = arguments;
}

LUA_VALUE_TYPES* LUA_CALL_ARGUMENTS::Types() const { return host_->GetValueTypes(); }

int32_t LUA_CALL_ARGUMENTS::GetArgCount() const {
    // With 3 declared and 1 argument passed this gives 3, so a command may ask for indexes 1 and 2
    // and gets false; with 5 passed it gives 5.
    return std::max(declared_, static_cast<int32_t>(list_.arguments.size()));
}

bool LUA_CALL_ARGUMENTS::TakeArgument(int32_t i, LuaObject& argument) {
    // The index is recorded before the range check, so a missing argument is noted as the current
    // one too.
    list_.currentArgument = i;
    // The unsigned cast covers negative indexes as well: -1 becomes 4294967295, which is past the
    // end of the list.
    if (static_cast<uint32_t>(i) >= list_.arguments.size()) return false;
    const LuaObject& given = list_.arguments[static_cast<size_t>(i)];
    // A value the host cannot reduce is handed on as it is, and the calling getter decides by its
    // type.
    if (!host_->ToBasicType(given, argument)) argument = given;
    return true;
}

bool LUA_CALL_ARGUMENTS::GetValue(int32_t i, VARIANT& out) {
    list_.currentArgument = i;
    if (static_cast<uint32_t>(i) >= list_.arguments.size()) return false;
    // Works on the argument as given, without the reduction TakeArgument does; the variant
    // conversion gets the original script value.
    return host_->GetVarClass()->ToVariant(list_.arguments[static_cast<size_t>(i)], &out, false);
}

// Such a value has no script form here: reading it fails, and SetUnsupported drops it without
// adding a result.
bool LUA_CALL_ARGUMENTS::GetUnsupported(int32_t, void*) { return false; }

bool LUA_CALL_ARGUMENTS::GetDateTime(int32_t i, DATETIMETYPE& out) {
    return Types()->ReadDateTimeArgument(list_, i, out);
}

bool LUA_CALL_ARGUMENTS::GetTimeSpan(int32_t i, TIMESPAN& out) {
    return Types()->ReadTimeSpanArgument(list_, i, out);
}

bool LUA_CALL_ARGUMENTS::GetDate(int32_t i, DATETYPE& out) { return Types()->ReadDateArgument(list_, i, out); }

bool LUA_CALL_ARGUMENTS::GetTime(int32_t i, TIMETYPE& out) { return Types()->ReadTimeArgument(list_, i, out); }

bool LUA_CALL_ARGUMENTS::GetGcoor(int32_t i, GCOOR& out) { return Types()->ReadGcoorArgument(list_, i, out); }

bool LUA_CALL_ARGUMENTS::GetQword(int32_t i, uint64_t& out) { return Types()->ReadQwordArgument(list_, i, out); }

bool LUA_CALL_ARGUMENTS::GetDouble(int32_t i, double& out) { return Types()->ReadDoubleArgument(list_, i, out); }

bool LUA_CALL_ARGUMENTS::GetInt(int32_t i, int32_t& out) {
    LuaObject argument;
    if (!TakeArgument(i, argument)) return false;
    if (argument.IsNumber()) {
        out = argument.GetInteger();
        return true;
    }
    // Text is the one other type read as an integer; a boolean or nil fails and leaves out
    // untouched.
    if (argument.GetType() != LUA_TAG_STRING && argument.GetType() != LUA_TAG_WSTRING) return false;
    const LuaValue value = argument.GetValue();
    LuaValue scratch;
    // The returned pointer may refer to value or scratch, so both locals must live until the
    // number is copied out.
    const LuaValue* number = LuaVmToNumber(&value, &scratch);
    if (number == nullptr) return false;
    out = number->value.number;
    return true;
}

bool LUA_CALL_ARGUMENTS::GetBool(int32_t i, bool& out) {
    LuaObject argument;
    if (!TakeArgument(i, argument)) return false;
    if (argument.GetType() == LUA_TAG_BOOLEAN || argument.IsNumber()) {
        out = argument.IsTrue();
        return true;
    }
    // Text is not read as a boolean, and out keeps what the caller put there.
    return false;
}

bool LUA_CALL_ARGUMENTS::GetString(int32_t i, CSTRING& out) {
    LuaObject argument;
    if (!TakeArgument(i, argument)) return false;
    if (argument.IsNumber()) {
        // The longest text is "-2147483648", 11 characters and a terminator, so 16 bytes are
        // enough.
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(argument.GetInteger()));
        // Replaces the local object, so the script's own argument stays a number.
        argument.SetString(argument.GetState(), text);
    }
    if (!argument.IsString()) return false;
    out.Clear();
    out.AssignChars(static_cast<const char*>(argument.GetStringData()), static_cast<int32_t>(argument.GetSize()));
    return true;
}

bool LUA_CALL_ARGUMENTS::GetWString(int32_t i, WSTRING& out) {
    LuaObject argument;
    if (!TakeArgument(i, argument)) return false;
    if (argument.IsNumber()) {
        LuaValue value = argument.GetValue();
        // Converts the copied value in place; argument takes it over afterwards and then passes
        // the wide text check below.
        if (!LuaVmNumberToWideString(argument.GetState(), &value)) return false;
        argument.SetValue(argument.GetState(), value);
    }
    // Narrow text is refused rather than widened.
    if (argument.GetType() != LUA_TAG_WSTRING) return false;
    out.Clear();
    out.AssignChars(static_cast<const char16_t*>(argument.GetStringData()), static_cast<int32_t>(argument.GetSize()));
    return true;
}

// Assigns first, then appends, and the append does not depend on the assignment: with one script
// argument, setting 0 and 1 assigns into argument 0 alone but yields two results. Setting 1 before
// 0 puts the value for 1 first.
void LUA_CALL_ARGUMENTS::AddResult(int32_t i, const LuaObject& value) {
    list_.currentResult = i;
    if (static_cast<uint32_t>(i) < list_.arguments.size()) {
        (void)host_->AssignValue(value, list_.arguments[static_cast<size_t>(i)]);
    }
    list_.results.push_back(value);
}

void LUA_CALL_ARGUMENTS::SetValue(int32_t i, const VARIANT& value) {
    LuaObject result;
    // A variant without a script form adds no result, so the values set after it move up one
    // place.
    if (!host_->GetVarClass()->FromVariant(value, result, false)) return;
    AddResult(i, result);
}

void LUA_CALL_ARGUMENTS::SetUnsupported(int32_t, const void*) {}

void LUA_CALL_ARGUMENTS::SetDateTime(int32_t i, const DATETIMETYPE& value) {
    AddResult(i, Types()->MakeDateTime(value));
}

void LUA_CALL_ARGUMENTS::SetTimeSpan(int32_t i, const TIMESPAN& value) { AddResult(i, Types()->MakeTimeSpan(value)); }

void LUA_CALL_ARGUMENTS::SetDate(int32_t i, const DATETYPE& value) { AddResult(i, Types()->MakeDate(value)); }

void LUA_CALL_ARGUMENTS::SetTime(int32_t i, const TIMETYPE& value) { AddResult(i, Types()->MakeTime(value)); }

void LUA_CALL_ARGUMENTS::SetGcoor(int32_t i, const GCOOR& value) {
    // NewGcoor gives a pair, and its second part is the script object to hand back.
    AddResult(i, Types()->GetGcoorClass()->NewGcoor(value).second);
}

void LUA_CALL_ARGUMENTS::SetQword(int32_t i, uint64_t value) { AddResult(i, Types()->MakeQword(value)); }

void LUA_CALL_ARGUMENTS::SetWString(int32_t i, const WSTRING& value) {
    LuaObject result;
    result.SetWideString(host_->GetState(), value.GetText(), value.GetLength());
    AddResult(i, result);
}

void LUA_CALL_ARGUMENTS::SetString(int32_t i, const CSTRING& value) {
    LuaObject result;
    result.SetString(host_->GetState(), value.GetText(), value.GetLength());
    AddResult(i, result);
}

void LUA_CALL_ARGUMENTS::SetDouble(int32_t i, double value) { AddResult(i, Types()->MakeDouble(value)); }

void LUA_CALL_ARGUMENTS::SetBool(int32_t i, bool value) {
    LuaObject result;
    result.SetBoolean(host_->GetState(), value ? 1 : 0);
    AddResult(i, result);
}

void LUA_CALL_ARGUMENTS::SetInt(int32_t i, int32_t value) {
    LuaObject result;
    result.SetInteger(host_->GetState(), value);
    AddResult(i, result);
}
