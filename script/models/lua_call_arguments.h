// LUA_CALL_ARGUMENTS: the argument list a command model sees when a script
// calls it through a path. Reading argument i converts script argument i
// (reduced to a basic value first, so a var gives what it holds); setting
// result i makes a script value, assigns it into argument i when there is
// one (its "__assign", the way scripts pass out-parameters) and appends it
// to the results in the order of the set calls. Missing or unconvertible
// arguments are getters answering false; nothing is reported.
//
// It lives on the stack of the call and owns nothing.
#pragma once

#include "basic/variant_array.h"
#include "script/bindings/lua_value_types.h"

#include <cstdint>

class ILUA;

class LUA_CALL_ARGUMENTS : public CALL_ARGS {
public:
    // Over the script arguments; declared: the command's parameter count.
    LUA_CALL_ARGUMENTS(ILUA* host, int32_t declared, const LuaObjectVector& arguments);

    bool GetValue(int32_t i, VARIANT& out) override;
    bool GetUnsupported(int32_t i, void* out) override;
    bool GetDateTime(int32_t i, DATETIMETYPE& out) override;
    bool GetTimeSpan(int32_t i, TIMESPAN& out) override;
    bool GetDate(int32_t i, DATETYPE& out) override;
    bool GetTime(int32_t i, TIMETYPE& out) override;
    bool GetGcoor(int32_t i, GCOOR& out) override;
    bool GetQword(int32_t i, uint64_t& out) override;
    bool GetWString(int32_t i, WSTRING& out) override;
    bool GetString(int32_t i, CSTRING& out) override;
    bool GetDouble(int32_t i, double& out) override;
    bool GetBool(int32_t i, bool& out) override;
    bool GetInt(int32_t i, int32_t& out) override;

    void SetValue(int32_t i, const VARIANT& value) override;
    void SetUnsupported(int32_t i, const void* value) override;
    void SetDateTime(int32_t i, const DATETIMETYPE& value) override;
    void SetTimeSpan(int32_t i, const TIMESPAN& value) override;
    void SetDate(int32_t i, const DATETYPE& value) override;
    void SetTime(int32_t i, const TIMETYPE& value) override;
    void SetGcoor(int32_t i, const GCOOR& value) override;
    void SetQword(int32_t i, uint64_t value) override;
    void SetWString(int32_t i, const WSTRING& value) override;
    void SetString(int32_t i, const CSTRING& value) override;
    void SetDouble(int32_t i, double value) override;
    void SetBool(int32_t i, bool value) override;
    void SetInt(int32_t i, int32_t value) override;

    // The larger of the declared count and the number of script arguments.
    int32_t GetArgCount() const override;

    // What the command set, in the order it set it.
    const LuaObjectVector& GetResults() const { return list_.results; }

private:
    // Argument i reduced to a basic value; false past the last argument.
    bool TakeArgument(int32_t i, LuaObject& argument);
    void AddResult(int32_t i, const LuaObject& value);
    LUA_VALUE_TYPES* Types() const;

    ILUA* host_;
    int32_t declared_;
    LUA_ARGUMENT_LIST list_;
};
