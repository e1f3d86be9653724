// LUA_IMP: the scripting host ("ILUA::NAME()"). It owns the script state
// and the bindings, paces the collector by the scheduler's ticks, runs
// script texts for native code, calls script functions, reports script
// errors and gives the crash log the script stack. Main thread only.
#pragma once

#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_call_time_limit.h"
#include "script/bindings/lua_delayed_calls.h"
#include "script/bindings/lua_host_binding.h"
#include "script/bindings/lua_indexed_format.h"
#include "script/bindings/lua_persistence.h"
#include "script/bindings/lua_regexp_class.h"
#include "script/bindings/lua_trampolines.h"
#include "script/bindings/lua_value_types.h"
#include "script/bindings/lua_var_class.h"

#include <cstddef>
#include <memory>

// The allocator of the host's state: the program's memory manager.
void* LuaHostAllocator(void* userValue, void* block, size_t oldSize, size_t newSize, const char* name, int flag);

// The script-stack hook of the crash log: the 15 lines of the current
// host's script stack, written into the buffer without allocating; the
// empty text without a host or on another thread than the host's.
size_t GetLuaStackTrace(char* buffer, size_t size);

// LuaMethodObject comes first: the script methods are called through it, on
// the object's own address.
class LUA_IMP : public LuaMethodObject, public ILUA {
public:
    LUA_IMP();
    ~LUA_IMP() override;

    void SetErrorSink(LUA_ERROR_SINK* sink) override { errorSink_ = sink; }
    void Tick(int32_t ticks) override;
    bool CallFunction(const LuaObject& function, const std::vector<LuaObject>& arguments,
                      std::vector<LuaObject>& results) override;
    bool IsBasicConvertible(const LuaObject& value) override;
    bool ToBasicType(const LuaObject& value, LuaObject& out) override;
    bool AssignValue(const LuaObject& value, const LuaObject& target) override;
    void ReportError(const char* message) override;
    LUA_VALUE_TYPES* GetValueTypes() override { return valueTypes_.get(); }
    LUA_VAR_CLASS* GetVarClass() override { return varClass_.get(); }
    // The bindings that the libraries above enter (lua_host_binding.h);
    // null while none is entered.
    LUA_MODEL_NAMESPACE* GetModelNamespace() override;
    LUA_MODEL_TYPES* GetModelTypes() override;
    lua_State* GetState() override { return state_; }
    LUA_PERSISTENCE* GetPersistence() const { return persistence_.get(); }
    bool DoBuffer(const char* buffer, int32_t length, const char* chunkName, bool flag,
                  const LuaObject* environment) override;
    CSTRING& GetTypeName(CSTRING& out, const LuaObject& value) override;
    bool ToStringByLua(const LuaObject& value, CSTRING& out) override;
    bool ToDebugStringByLua(const LuaObject& value, CSTRING& out) override;
    void ReportLoadError() override;
    bool RunScriptFile(FILE_STREAM* stream) override;

    // Compiles without running; true with the function on the stack top,
    // else the message is there. Precompiled text is refused.
    bool LoadBuffer(const char* buffer, int32_t length, const char* chunkName);
    // "file:line: " of the innermost script level with a line, or "".
    CSTRING GetScriptPosition();
    // With a sink, its report; else with error logging on, a log line with
    // the stack trace; else nothing.
    void ReportErrorAt(const char* first, const char* second);
    // Collector work for n elapsed ticks: 25,600 bytes per 25 ticks.
    void CollectByTicks(int32_t ticks);

private:
    void SetUpState();
    void CreateBindings();
    void DestroyBindings();
    // Runs the function on the stack top in protected mode; reports an error.
    bool RunLoaded();
    // Leave the file's function on the stack, or report and answer false.
    bool LoadCachedOrCompiled(FILE_STREAM& stream);
    bool LoadWholeFile(FILE_STREAM& stream, bool fromProgramRoot);
    // RunScriptFile; precompiled files only when fromProgramRoot.
    bool RunFile(FILE_STREAM* stream, bool fromProgramRoot);
    bool CallGlobalToText(const char* global, const LuaObject& value, CSTRING& out);
    // The script methods.
    void Assert(LuaObjectVector& arguments, LuaObjectVector& results);
    void DebugLog(LuaObjectVector& arguments, LuaObjectVector& results);
    // dofile and myDoFile: (wide path) or (root name, wide path).
    void ScriptDoFile(LuaObjectVector& arguments, LuaObjectVector& results);

    lua_State* state_ = nullptr;
    bool compileOnTheFly_ = true;
    LUA_ERROR_SINK* errorSink_ = nullptr;
    std::unique_ptr<LUA_INDEXED_FORMAT> indexedFormat_;
    std::unique_ptr<LUA_VALUE_TYPES> valueTypes_;
    std::unique_ptr<LUA_VAR_CLASS> varClass_;
    std::unique_ptr<LUA_HOST_BINDING> hostBindings_[LUA_BINDING_SLOTS];
    std::unique_ptr<LUA_REGEXP_CLASS> regexpClass_;
    std::unique_ptr<LUA_PERSISTENCE> persistence_;
    std::unique_ptr<LUA_DELAYED_CALLS> delayedCalls_;
    bool errorLogging_ = false;
    int32_t tickRemainder_ = 0;
    // "debug" / "lua_call_timeout_msec": how long one call from native code
    // may run before it is stopped.
    std::unique_ptr<LUA_CALL_TIME_LIMIT> callTimeLimit_;
};
