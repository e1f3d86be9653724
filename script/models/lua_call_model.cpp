/*
 * Runs a script function as a native command. LUA_CALL_MODEL is the outer model and forwards to a
 * LUA_CALL_FUNCTOR, which holds the function and the parameter codes. An invocation reads the in
 * parameters from the CALL_ARGS, turns them into script values, calls the function through the
 * host and writes its results back into the out parameters. Assign swaps function and codes in the
 * same functor, so it can happen even while a call is under way.
 */
#include "script/models/lua_call_model.h"

#include "basic/date_time.h"
#include "basic/kvstring.h"
#include "basic/variant_array.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_value_types.h"

#include <memory>

namespace {

// The values are also the positions in the kTypes table of ParameterType, so the two must change
// together.
enum : int32_t {
    TYPE_BOOL = 0,
    TYPE_INT = 1,
    TYPE_CSTRING = 2,
    TYPE_WSTRING = 3,
    TYPE_DOUBLE = 4,
    TYPE_QWORD = 5,
    TYPE_TIME = 6,
    TYPE_DATE = 7,
    TYPE_TIMESPAN = 8,
};

// 24 * 60 * 60 * 1000; a time of day lies in 0 to 86399999.
constexpr int32_t kMillisecondsPerDay = 86400000;

// Clears the two direction bits: 0x301 gives 1. Other high bits stay, so 0x401 matches no type and
// the parameter is skipped.
int32_t ValueType(int32_t code) { return code & ~(LUA_CALL_PARAMETER_IN | LUA_CALL_PARAMETER_OUT); }

}  // namespace

// Holds the function and its codes, and derives from the codes two ascending index lists, in_ and
// out_, which Invoke walks. The CALL_MODEL base owns it.
class LUA_CALL_FUNCTOR : public CALL_FUNCTOR {
public:
    LUA_CALL_FUNCTOR(ILUA* host, const LuaObject& function, const std::vector<int32_t>& codes) : host_(host) {
        Assign(function, codes);
    }

    // Rebuilds both lists from scratch: the codes 0x101, 0x101, 0x201 give in_ {0, 1} and out_
    // {2}. A code with both bits, such as 0x301, puts its parameter in both lists.
    void Assign(const LuaObject& function, const std::vector<int32_t>& codes) {
        function_ = function;
        codes_ = codes;
        in_.clear();
        out_.clear();
        for (size_t p = 0; p < codes_.size(); ++p) {
            if ((codes_[p] & LUA_CALL_PARAMETER_IN) != 0) in_.push_back(static_cast<int32_t>(p));
            if ((codes_[p] & LUA_CALL_PARAMETER_OUT) != 0) out_.push_back(static_cast<int32_t>(p));
        }
    }

    const LuaObject& GetFunction() const { return function_; }
    const std::vector<int32_t>& GetCodes() const { return codes_; }

    // Both counts are the same, so every parameter is declared as required, out parameters
    // included.
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = static_cast<int16_t>(codes_.size());
        *requiredCount = static_cast<int16_t>(codes_.size());
    }

    int32_t GetArgType(int32_t index) override {
        if (index < 0 || static_cast<size_t>(index) >= codes_.size()) return 0;
        return LUA_CALL_MODEL::ParameterType(ValueType(codes_[static_cast<size_t>(index)]));
    }

    const void* GetArgDefault(int32_t) override { return nullptr; }

    int32_t Invoke(CALL_ARGS& args) override {
        std::vector<LuaObject> arguments;
        arguments.reserve(in_.size());
        const int32_t given = args.GetArgCount();
        for (int32_t p : in_) {
            LuaObject argument;
            // A parameter of unknown type is left out without a nil in its place, so the arguments
            // after it move up by one.
            if (ReadArgument(args, p, p < given, argument)) arguments.push_back(argument);
        }
        std::vector<LuaObject> results;
        // The function may give its command a new function while it runs.
        const LuaObject function = function_;
        // Failure returns 0 just like success, so the caller cannot tell them apart by the return
        // value.
        if (!host_->CallFunction(function, arguments, results)) return 0;
        // Stops at the shorter of the two lists: surplus results are dropped, and out parameters
        // without a result are not set. If the function re-assigned its command meanwhile, out_
        // and codes_ are both the new ones here, so they still agree with each other.
        for (size_t j = 0; j < out_.size() && j < results.size(); ++j) WriteResult(args, out_[j], results[j]);
        return 0;
    }

private:
    LUA_VALUE_TYPES* Types() const { return host_->GetValueTypes(); }

    // The script value of in parameter p; false for a type without one.
    bool ReadArgument(CALL_ARGS& args, int32_t p, bool present, LuaObject& out) {
        lua_State* L = host_->GetState();
        // Each case sets its default before asking, and the getter's answer is ignored: an
        // argument that cannot be converted reaches the function as the default as long as the
        // getter leaves value alone.
        switch (ValueType(codes_[static_cast<size_t>(p)])) {
            case TYPE_BOOL: {
                bool value = false;
                if (present) (void)args.GetBool(p, value);
                out.SetBoolean(L, value ? 1 : 0);
                return true;
            }
            case TYPE_INT: {
                int32_t value = 0;
                if (present) (void)args.GetInt(p, value);
                out.SetInteger(L, value);
                return true;
            }
            case TYPE_CSTRING: {
                CSTRING value;
                if (present) (void)args.GetString(p, value);
                out.SetString(L, value.GetText(), value.GetLength());
                return true;
            }
            case TYPE_WSTRING: {
                WSTRING value;
                if (present) (void)args.GetWString(p, value);
                out.SetWideString(L, value.GetText(), value.GetLength());
                return true;
            }
            case TYPE_DOUBLE: {
                double value = 0.0;
                if (present) (void)args.GetDouble(p, value);
                out = Types()->MakeDouble(value);
                return true;
            }
            case TYPE_QWORD: {
                uint64_t value = 0;
                if (present) (void)args.GetQword(p, value);
                out = Types()->MakeQword(value);
                return true;
            }
            case TYPE_TIME: {
                TIMETYPE value;
                // -1 lies outside the range of a day, so the function can tell a missing time from
                // midnight, which is 0.
                value.value = -1;
                if (present) (void)args.GetTime(p, value);
                out.SetInteger(L, value.value);
                return true;
            }
            case TYPE_DATE: {
                DATETYPE value;
                if (present) (void)args.GetDate(p, value);
                // A date travels as its packed integer, not as an object; WriteResult likewise
                // takes a plain number for a date.
                out.SetInteger(L, static_cast<LuaNumber>(value.GetPacked()));
                return true;
            }
            case TYPE_TIMESPAN: {
                TIMESPAN value;
                if (present) (void)args.GetTimeSpan(p, value);
                out = Types()->MakeTimeSpan(value);
                return true;
            }
            default: return false;
        }
    }

    // Writes result r into out parameter p when its script type fits.
    void WriteResult(CALL_ARGS& args, int32_t p, const LuaObject& r) {
        const int32_t tag = r.GetType();
        switch (ValueType(codes_[static_cast<size_t>(p)])) {
            case TYPE_BOOL:
                // A number is accepted for a bool, whereas the int case below takes neither a
                // boolean nor text.
                if (tag == LUA_TAG_BOOLEAN || tag == LUA_TAG_NUMBER) args.SetBool(p, r.IsTrue());
                break;
            case TYPE_INT:
                if (tag == LUA_TAG_NUMBER) args.SetInt(p, r.GetInteger());
                break;
            case TYPE_CSTRING:
                if (tag == LUA_TAG_STRING) {
                    args.SetString(p, CSTRING::ConstructFromChars(static_cast<const char*>(r.GetStringData()),
                                                                  static_cast<int32_t>(r.GetSize())));
                }
                break;
            case TYPE_WSTRING:
                if (tag == LUA_TAG_WSTRING) {
                    args.SetWString(p, WSTRING::ConstructFromChars(static_cast<const char16_t*>(r.GetStringData()),
                                                                   static_cast<int32_t>(r.GetSize())));
                }
                break;
            case TYPE_DOUBLE:
                // The As calls answer null for a value of another type, which leaves the parameter
                // unset.
                if (const double* value = Types()->AsDouble(r)) args.SetDouble(p, *value);
                break;
            case TYPE_QWORD:
                if (const uint64_t* value = Types()->AsQword(r)) args.SetQword(p, *value);
                break;
            case TYPE_TIME:
                if (tag == LUA_TAG_NUMBER) {
                    TIMETYPE time;
                    // Wraps any integer into one day. The inner remainder can be negative, hence
                    // the added day and second remainder: -1 becomes 86399999, and 86400001
                    // becomes 1. The sum stays below 172800000, so it cannot overflow.
                    time.value = ((r.GetInteger() % kMillisecondsPerDay) + kMillisecondsPerDay) % kMillisecondsPerDay;
                    args.SetTime(p, time);
                }
                break;
            case TYPE_DATE:
                if (tag == LUA_TAG_NUMBER) {
                    DATETYPE date;
                    date.Assign(static_cast<uint32_t>(r.GetInteger()));
                    args.SetDate(p, date);
                }
                break;
            case TYPE_TIMESPAN:
                if (const TIMESPAN* value = Types()->AsTimeSpan(r)) args.SetTimeSpan(p, *value);
                break;
            default: break;
        }
    }

    ILUA* host_;
    LuaObject function_;
    std::vector<int32_t> codes_;
    std::vector<int32_t> in_;
    std::vector<int32_t> out_;
};

LUA_CALL_MODEL::LUA_CALL_MODEL(ILUA* host, const LuaObject& function, const std::vector<int32_t>& codes)
    : LUA_CALL_MODEL(new LUA_CALL_FUNCTOR(host, function, codes)) {}

// The base takes ownership while functor_ keeps the concrete type for Assign and the getters. The
// public constructor delegates here so that one pointer can serve both.
LUA_CALL_MODEL::LUA_CALL_MODEL(LUA_CALL_FUNCTOR* functor)
    : CALL_MODEL(std::unique_ptr<CALL_FUNCTOR>(functor)), functor_(functor) {}

int32_t LUA_CALL_MODEL::Invoke(CALL_ARGS& args) {
    // Must be in place before the base runs: the function may remove this very command, and the
    // functor is still needed afterwards to write the results.
    RUNNING_CALL running(this);
    return CALL_MODEL::Invoke(args);
}

void LUA_CALL_MODEL::Assign(const LuaObject& function, const std::vector<int32_t>& codes) {
    // The functor object stays the same, and a call in progress goes on with the function it
    // copied at its start.
    functor_->Assign(function, codes);
}

const LuaObject& LUA_CALL_MODEL::GetFunction() const { return functor_->GetFunction(); }

const std::vector<int32_t>& LUA_CALL_MODEL::GetCodes() const { return functor_->GetCodes(); }

int32_t LUA_CALL_MODEL::ParameterType(int32_t code) {
    // Indexed by value type: 4 (double) gives 3 and 6 (time) gives 8. Negative codes and those
    // from 9 up give 0.
    static const int32_t kTypes[] = {2, 1, 4, 5, 3, 6, 8, 9, 11};
    return code >= 0 && code < static_cast<int32_t>(sizeof kTypes / sizeof kTypes[0]) ? kTypes[code] : 0;
}
