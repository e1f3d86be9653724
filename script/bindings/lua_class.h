// Script classes of native types: instances are full userdata whose class
// metatable holds eighteen closures, each forwarding to one operation of
// the class. LUA_CLASS answers every operation through handler objects it
// looks up by operation and operand kinds; with no handler it gives a
// neutral result (nil, nothing, "", 0 or false) and never raises a script
// error. Bindings derive one LUA_CLASS per script type and install their
// handlers into it.
//
//     cls->SetArithHandler(binding, &BINDING::Add, LUA_ARITH_ADD, LUA_KIND_OWN, LUA_KIND_NUMBER);
//     auto instance = cls->NewInstance(sizeof(VALUE));
//     new (instance.first) VALUE(v);
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "script/bindings/lua_object.h"
#include "script/bindings/lua_trampolines.h"

#include <map>
#include <new>
#include <memory>
#include <tuple>
#include <utility>

class ILUA;
class LUA_CLASS;

// Arithmetic codes: the operation passed to Arith; LUA_ARITH_ANY only in
// handler keys.
enum : int32_t {
    LUA_ARITH_ADD = 0,
    LUA_ARITH_SUB = 1,
    LUA_ARITH_MUL = 2,
    LUA_ARITH_DIV = 3,
    LUA_ARITH_MOD = 4,
    LUA_ARITH_POW = 5,
    LUA_ARITH_CONCAT = 6,
    LUA_ARITH_ANY = 7,
};

// Comparison codes; LUA_COMPARE_ANY only in handler keys.
enum : int32_t {
    LUA_COMPARE_EQ = 0,
    LUA_COMPARE_LT = 1,
    LUA_COMPARE_LE = 2,
    LUA_COMPARE_ANY = 3,
};

// Operand kinds; LUA_KIND_ANY also stands for light userdata and threads.
enum : int32_t {
    LUA_KIND_NIL = 0,
    LUA_KIND_BOOLEAN = 1,
    LUA_KIND_NUMBER = 2,
    LUA_KIND_STRING = 3,
    LUA_KIND_WSTRING = 4,
    LUA_KIND_TABLE = 5,
    LUA_KIND_FUNCTION = 6,
    LUA_KIND_OWN = 7,
    LUA_KIND_USERDATA = 8,
    LUA_KIND_ANY = 9,
};

// Pending errors of an operation.
enum : int32_t {
    LUA_CLASS_NO_ERROR = 0,
    LUA_CLASS_NOT_SUPPORTED = 1,
    LUA_CLASS_FAILED = 2,
};

// The native function of every class closure: its first upvalue holds a
// LuaBoundFunctionPair {class object, routine}.
constexpr LuaHostFunction LuaMemberClosureThunk = &LuaBoundFunctionTrampoline;

class LUA_OBJECT_CLASS {
public:
    explicit LUA_OBJECT_CLASS(ILUA* host);
    virtual ~LUA_OBJECT_CLASS();
    LUA_OBJECT_CLASS(const LUA_OBJECT_CLASS&) = delete;
    LUA_OBJECT_CLASS& operator=(const LUA_OBJECT_CLASS&) = delete;

    virtual LuaObject Index(const LuaObject& self, const LuaObject& key) = 0;
    virtual void NewIndex(const LuaObject& self, const LuaObject& key, const LuaObject& value) = 0;
    virtual CSTRING ToString(const LuaObject& self) = 0;
    virtual WSTRING ToWString(const LuaObject& self) = 0;
    virtual CSTRING ToDebugString(const LuaObject& self) = 0;
    virtual void Call(const LuaObject& self, LuaObjectVector& arguments, LuaObjectVector& results) = 0;
    virtual LuaObject Arith(int32_t code, const LuaObject& left, const LuaObject& right) = 0;
    virtual LuaObject Unm(const LuaObject& operand) = 0;
    virtual int32_t Len(const LuaObject& self) = 0;
    virtual int32_t Compare(int32_t code, const LuaObject& left, const LuaObject& right) = 0;

    ILUA* GetHost() const { return host_; }
    lua_State* GetState() const;
    const LuaObject& GetMetatable() const { return metatable_; }

protected:
    ILUA* host_;
    LuaObject metatable_;
    int32_t errorCode_ = LUA_CLASS_NO_ERROR;
    CSTRING errorMessage_;
};

// A handler of one operation signature.
template <typename Signature>
class LUA_OPERATION_HANDLER;

template <typename Result, typename... Args>
class LUA_OPERATION_HANDLER<Result(Args...)> {
public:
    typedef Result Signature(Args...);
    virtual ~LUA_OPERATION_HANDLER() = default;
    virtual Result Invoke(Args... arguments) = 0;
    // True when the handler was made for that owner.
    virtual bool IsBoundTo(const void* owner) const = 0;
};

// A handler that calls a member function of its owner, the binding.
template <typename Owner, typename Signature>
class LUA_MEMBER_HANDLER;

template <typename Owner, typename Result, typename... Args>
class LUA_MEMBER_HANDLER<Owner, Result(Args...)> : public LUA_OPERATION_HANDLER<Result(Args...)> {
public:
    typedef Result (Owner::*Function)(Args...);
    LUA_MEMBER_HANDLER(Owner* owner, Function function) : owner_(owner), function_(function) {}
    Result Invoke(Args... arguments) override { return (owner_->*function_)(arguments...); }
    bool IsBoundTo(const void* owner) const override { return owner == owner_; }

private:
    Owner* owner_;
    Function function_;
};

typedef LUA_OPERATION_HANDLER<LuaObject&(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key)>
    LUA_INDEX_HANDLER;
typedef LUA_OPERATION_HANDLER<void(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key,
                                   const LuaObject& value)>
    LUA_NEWINDEX_HANDLER;
typedef LUA_OPERATION_HANDLER<CSTRING&(CSTRING& out, LUA_CLASS& cls, const LuaObject& self)> LUA_TOSTRING_HANDLER;
typedef LUA_OPERATION_HANDLER<WSTRING&(WSTRING& out, LUA_CLASS& cls, const LuaObject& self)> LUA_TOWSTRING_HANDLER;
typedef LUA_OPERATION_HANDLER<void(LUA_CLASS& cls, const LuaObject& self, LuaObjectVector& arguments,
                                   LuaObjectVector& results)>
    LUA_CALL_HANDLER;
typedef LUA_OPERATION_HANDLER<LuaObject&(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                                         const LuaObject& right)>
    LUA_ARITH_HANDLER;
typedef LUA_OPERATION_HANDLER<LuaObject&(LuaObject& out, LUA_CLASS& cls, const LuaObject& operand)> LUA_UNM_HANDLER;
typedef LUA_OPERATION_HANDLER<int32_t(LUA_CLASS& cls, const LuaObject& self)> LUA_LEN_HANDLER;
typedef LUA_OPERATION_HANDLER<int32_t(LUA_CLASS& cls, int32_t code, const LuaObject& left, const LuaObject& right)>
    LUA_COMPARE_HANDLER;

// A new member handler of the owner's function, of the handler type given.
template <typename Handler, typename Owner, typename Function>
std::unique_ptr<Handler> LuaMemberHandler(Owner* owner, Function function) {
    return std::unique_ptr<Handler>(new LUA_MEMBER_HANDLER<Owner, typename Handler::Signature>(owner, function));
}

class LUA_CLASS : public LUA_OBJECT_CLASS {
public:
    explicit LUA_CLASS(ILUA* host);
    ~LUA_CLASS() override;

    LuaObject Index(const LuaObject& self, const LuaObject& key) override;
    void NewIndex(const LuaObject& self, const LuaObject& key, const LuaObject& value) override;
    CSTRING ToString(const LuaObject& self) override;
    WSTRING ToWString(const LuaObject& self) override;
    CSTRING ToDebugString(const LuaObject& self) override;
    void Call(const LuaObject& self, LuaObjectVector& arguments, LuaObjectVector& results) override;
    LuaObject Arith(int32_t code, const LuaObject& left, const LuaObject& right) override;
    LuaObject Unm(const LuaObject& operand) override;
    int32_t Len(const LuaObject& self) override;
    int32_t Compare(int32_t code, const LuaObject& left, const LuaObject& right) override;

    int32_t OperandKind(const LuaObject& value) const;
    bool IsOwnInstance(const LuaObject& value) const;
    // A new instance with room for an object of n bytes, 16-byte aligned:
    // {object address, handle}. The bytes are not initialised.
    std::pair<void*, LuaObject> NewInstance(size_t n);
    // The same, the instance left on the stack top; answers the object address.
    void* PushInstance(size_t n);
    // Typed constructors: a new instance holding a copy of the value;
    // {stored value, handle}, nothing left on the stack.
    template <typename Value>
    std::pair<Value*, LuaObject> NewValue(const Value& value) {
        std::pair<void*, LuaObject> instance = NewInstance(sizeof(Value));
        return std::make_pair(new (instance.first) Value(value), instance.second);
    }
    std::pair<uint64_t*, LuaObject> NewQword(uint64_t value) { return NewValue(value); }
    std::pair<TIMESPAN*, LuaObject> NewTimeSpan(TIMESPAN value) { return NewValue(value); }
    std::pair<double*, LuaObject> NewDouble(double value) { return NewValue(value); }
    std::pair<GCOOR*, LuaObject> NewGcoor(const GCOOR& value) { return NewValue(value); }
    std::pair<TIMETYPE*, LuaObject> NewTime(const TIMETYPE& value) { return NewValue(value); }
    std::pair<DATETIMETYPE*, LuaObject> NewDateTime(const DATETIMETYPE& value) { return NewValue(value); }
    std::pair<DATETYPE*, LuaObject> NewDate(const DATETYPE& value) { return NewValue(value); }
    // The object of an instance (of any class); null for other values.
    static void* InstanceObject(const LuaObject& value);
    // Records the pending error; out becomes nil on the host's state.
    LuaObject& SetError(LuaObject& out, int32_t code, const char* message);
    int32_t GetErrorCode() const { return errorCode_; }

    LUA_INDEX_HANDLER* FindIndexHandler(int32_t keyKind) const;
    LUA_NEWINDEX_HANDLER* FindNewIndexHandler(int32_t keyKind, int32_t valueKind) const;
    LUA_ARITH_HANDLER* FindArithHandler(int32_t code, int32_t leftKind, int32_t rightKind) const;
    LUA_COMPARE_HANDLER* FindCompareHandler(int32_t code) const;

    // Installers: the class owns the handler from here on; an entry of the
    // same key is replaced and its handler deleted.
    void SetIndexHandler(int32_t keyKind, std::unique_ptr<LUA_INDEX_HANDLER> handler);
    void SetCompareHandler(int32_t code, std::unique_ptr<LUA_COMPARE_HANDLER> handler);
    template <typename Owner, typename Function>
    void SetNewIndexHandler(Owner* owner, Function function, int32_t keyKind, int32_t valueKind) {
        newIndexHandlers_[std::make_pair(keyKind, valueKind)] = LuaMemberHandler<LUA_NEWINDEX_HANDLER>(owner, function);
    }
    template <typename Owner, typename Function>
    void SetArithHandler(Owner* owner, Function function, int32_t code, int32_t leftKind, int32_t rightKind) {
        arithHandlers_[std::make_tuple(code, leftKind, rightKind)] = LuaMemberHandler<LUA_ARITH_HANDLER>(owner, function);
    }
    // Slots: the handler already there is kept, another one deleted.
    void SetToStringHandler(LUA_TOSTRING_HANDLER* handler) { SetSlot(toString_, handler); }
    void SetToWStringHandler(LUA_TOWSTRING_HANDLER* handler) { SetSlot(toWString_, handler); }
    void SetToDebugStringHandler(LUA_TOSTRING_HANDLER* handler) { SetSlot(toDebugString_, handler); }
    void SetCallHandler(LUA_CALL_HANDLER* handler) { SetSlot(call_, handler); }
    void SetUnmHandler(LUA_UNM_HANDLER* handler) { SetSlot(unm_, handler); }
    void SetLenHandler(LUA_LEN_HANDLER* handler) { SetSlot(len_, handler); }

private:
    template <typename Handler>
    static void SetSlot(std::unique_ptr<Handler>& slot, Handler* handler) {
        if (slot.get() != handler) slot.reset(handler);
    }
    void ResetError();

    std::map<std::tuple<int32_t, int32_t, int32_t>, std::unique_ptr<LUA_ARITH_HANDLER>> arithHandlers_;
    std::map<int32_t, std::unique_ptr<LUA_COMPARE_HANDLER>> compareHandlers_;
    std::map<int32_t, std::unique_ptr<LUA_INDEX_HANDLER>> indexHandlers_;
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<LUA_NEWINDEX_HANDLER>> newIndexHandlers_;
    std::unique_ptr<LUA_TOSTRING_HANDLER> toString_;
    std::unique_ptr<LUA_TOWSTRING_HANDLER> toWString_;
    std::unique_ptr<LUA_TOSTRING_HANDLER> toDebugString_;
    std::unique_ptr<LUA_CALL_HANDLER> call_;
    std::unique_ptr<LUA_UNM_HANDLER> unm_;
    std::unique_ptr<LUA_LEN_HANDLER> len_;
};
