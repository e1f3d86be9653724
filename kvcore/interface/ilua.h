// ILUA: the scripting host, the one owner of the program's script state.
// Native code runs script texts through it, calls script functions,
// converts script values and reports script errors; the bindings reach
// the state and each other through it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class CSTRING;
class FILE_STREAM;
class LuaObject;
class LUA_MODEL_NAMESPACE;
class LUA_MODEL_TYPES;
class LUA_VALUE_TYPES;
class LUA_VAR_CLASS;
struct lua_State;

// Receives script error reports; both texts are valid during the call only.
class LUA_ERROR_SINK {
public:
    virtual ~LUA_ERROR_SINK() = default;
    // (title or script position, message).
    virtual void Report(const char* first, const char* second) = 0;
};

class ILUA : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Null removes the sink; the sink is not owned.
    virtual void SetErrorSink(LUA_ERROR_SINK* sink) = 0;
    // n logic ticks elapsed: collector work by time, then n delayed-call steps.
    virtual void Tick(int32_t ticks) = 0;
    // Calls a script function in protected mode; on success the results
    // replace the vector's contents, on failure it is left as it was.
    [[nodiscard]] virtual bool CallFunction(const LuaObject& function, const std::vector<LuaObject>& arguments,
                              std::vector<LuaObject>& results) = 0;
    virtual bool IsBasicConvertible(const LuaObject& value) = 0;
    [[nodiscard]] virtual bool ToBasicType(const LuaObject& value, LuaObject& out) = 0;
    // Assigns through the target's "__assign" handler.
    [[nodiscard]] virtual bool AssignValue(const LuaObject& value, const LuaObject& target) = 0;
    // Reports the message with the running script's position.
    virtual void ReportError(const char* message) = 0;
    virtual LUA_VALUE_TYPES* GetValueTypes() = 0;
    virtual LUA_VAR_CLASS* GetVarClass() = 0;
    virtual LUA_MODEL_NAMESPACE* GetModelNamespace() = 0;
    virtual LUA_MODEL_TYPES* GetModelTypes() = 0;
    // Null only when the state could not be created.
    virtual lua_State* GetState() = 0;
    // Compiles (length -1: up to the terminating zero) and runs the text,
    // inside the environment table when one is given; the chunk's results
    // stay on the stack. Errors are reported; false then.
    [[nodiscard]] virtual bool DoBuffer(const char* buffer, int32_t length, const char* chunkName, bool flag,
                          const LuaObject* environment) = 0;
    virtual CSTRING& GetTypeName(CSTRING& out, const LuaObject& value) = 0;
    // The text of the global "tostring" / "todebugstring" for the value.
    [[nodiscard]] virtual bool ToStringByLua(const LuaObject& value, CSTRING& out) = 0;
    [[nodiscard]] virtual bool ToDebugStringByLua(const LuaObject& value, CSTRING& out) = 0;
    // Reports and removes the error message on the stack top.
    virtual void ReportLoadError() = 0;
    // Loads and runs one script file (8-bit or UTF-8 source, or a
    // precompiled chunk), caching compiled sources; takes the stream. True
    // when the chunk ran without an error.
    [[nodiscard]] virtual bool RunScriptFile(FILE_STREAM* stream) = 0;
};
