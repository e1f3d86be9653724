// LUA_CALL_MODEL: a command model whose invocation calls a script
// function. Each declared parameter has a code: the low byte its value type
// (0 bool, 1 int, 2 narrow text, 3 wide text, 4 double, 5 qword, 6 time,
// 7 date, 8 time span), 0x100 "in" (handed to the function), 0x200 "out"
// (receives one of its results). The in parameters become the function's
// arguments in ascending order, a missing one its type's default; the
// function's results go to the out parameters in ascending order, each
// only when its script type fits. A failed call writes nothing (the host
// reports it); a type above 8 is skipped both ways.
//
//     LUA_CALL_MODEL add(host, function, {0x101, 0x101, 0x201});
//     add.Invoke(args);  // args field 2 = field 0 + field 1
#pragma once

#include "databind/call_model.h"
#include "script/bindings/lua_object.h"
#include "script/models/script_model_lifetime.h"

#include <cstdint>
#include <vector>

class ILUA;
class LUA_CALL_FUNCTOR;

constexpr int32_t LUA_CALL_PARAMETER_IN = 0x100;
constexpr int32_t LUA_CALL_PARAMETER_OUT = 0x200;

// A function that removes its own command from the namespace returns
// normally; the model is destroyed once the call is over.
class LUA_CALL_MODEL : public CALL_MODEL, public LUA_REENTRANT_MODEL {
public:
    LUA_CALL_MODEL(ILUA* host, const LuaObject& function, const std::vector<int32_t>& codes);

    int32_t Invoke(CALL_ARGS& args) override;

    // Takes a new function and parameter codes (a re-assigned descriptor).
    void Assign(const LuaObject& function, const std::vector<int32_t>& codes);
    const LuaObject& GetFunction() const;
    const std::vector<int32_t>& GetCodes() const;

    // The parameter type of a value type in the call interface's numbering
    // (0 for a type without one).
    static int32_t ParameterType(int32_t code);

private:
    explicit LUA_CALL_MODEL(LUA_CALL_FUNCTOR* functor);

    LUA_CALL_FUNCTOR* functor_;  // owned by the base
};
