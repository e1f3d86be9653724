// SCRIPT_FUNCTION_OBJECT: a script function as a callable value of the UI
// (object kind 6). It holds either a compiled function, or the environment
// table to compile in together with a copy of the source text, which is
// compiled on the first call (single-quoted snippets of the mark-up: a
// syntax error shows at the first call, not at load time). Main thread
// only; the object must not outlive the script host.
#pragma once

#include "basic/dynamic_object.h"
#include "script/bindings/lua_object.h"

#include <cstdint>
#include <memory>

class ILUA;

class SCRIPT_FUNCTION_OBJECT : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // A compiled function (no source is kept).
    static SCRIPT_FUNCTION_OBJECT* FromFunction(ILUA* host, const LuaObject& function);
    // A source to compile in the environment on the first call; the text
    // is copied.
    static SCRIPT_FUNCTION_OBJECT* FromSource(ILUA* host, const LuaObject& environment, const char* text,
                                              int32_t length);

    // "__call": compiles a kept source first, then calls the function with
    // the frame's arguments in protected mode; the number of results, or
    // NO_SUCH_METHOD when there is no function or the call failed.
    // "__serialize": the argument must be a pointer to a live value stream
    // writer (-7 otherwise, -2 for a reader); a kept source is written as
    // class code "SFL" and the text, answering 0. A compiled function has
    // no stored form: -2, so the writer stores a placeholder in its place.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // "__call" is callable.
    uint32_t QueryCapability(uint32_t member) override;

    // Compiles a kept source in the kept environment: on success the
    // function replaces the environment; a failure is reported through
    // the host and leaves no function. The source is dropped either way.
    // True when the object holds a function afterwards.
    bool EnsureCompiled();

    bool HasSource() const { return source_ != nullptr; }
    const char* GetSource() const { return source_.get(); }
    const LuaObject& GetValue() const { return value_; }

private:
    explicit SCRIPT_FUNCTION_OBJECT(ILUA* host);

    ILUA* host_;
    LuaObject value_;
    std::unique_ptr<char[]> source_;   // 0-terminated
    int32_t sourceLength_ = 0;
};
