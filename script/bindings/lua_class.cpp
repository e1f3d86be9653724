/*
 * Connects the metamethods of a script type to native handlers. The constructor fills a metatable
 * with closures that carry the class address and a routine; the routine checks the argument count,
 * moves the arguments from the stack into handles, calls the matching virtual operation and pushes
 * its result. LUA_CLASS then picks a handler by operation and operand kinds, from the exact key to
 * the wildcards. The pending error is shared by the operations of one class object and is cleared
 * as each of them ends, so scripts see neutral results instead of errors.
 */
#include "script/bindings/lua_class.h"

#include "kvcore/interface/ilua.h"
#include "script/engine/core/lua_gc.h"
#include "script/engine/core/lua_object.h"

#include <cstring>

namespace {

constexpr size_t kObjectAlignment = 16;

// Pushes a result handle; one of another state (or none) is nil.
void PushHandle(lua_State* L, const LuaObject& value) {
    if (value.GetState() == L) {
        value.Push();
    } else {
        LuaPushNil(L);
    }
}

// Step 1 of every closure: a wrong argument count drops the arguments and
// the closure gives no value.
bool TakesArguments(lua_State* L, int32_t least, int32_t most) {
    const int32_t count = LuaGetTop(L);
    if (count >= least && count <= most) return true;
    LuaSetTop(L, 0);
    return false;
}

// Upper bound for routines that accept extra arguments.
constexpr int32_t kAny = 0x7FFFFFFF;

// The closures store a LUA_OBJECT_CLASS pointer, so the cast back from void* must name that same
// type and not a derived one.
LUA_OBJECT_CLASS* ClassOf(void* object) { return static_cast<LUA_OBJECT_CLASS*>(object); }

// Sets the pattern of the routines below: handles are made while the arguments are still on the
// stack, the stack is emptied, and the operation runs on the handles. The inner block ends their
// life before the result is pushed, which is why the result is declared outside it.
int IndexRoutine(void* object, lua_State* L) {
    if (!TakesArguments(L, 2, 2)) return 0;
    LuaObject result;
    {
        const LuaObject self(LuaStackSlot::Make(L, 1));
        const LuaObject key(LuaStackSlot::Make(L, 2));
        LuaSetTop(L, 0);
        result = ClassOf(object)->Index(self, key);
    }
    PushHandle(L, result);
    return 1;
}

int NewIndexRoutine(void* object, lua_State* L) {
    if (!TakesArguments(L, 3, 3)) return 0;
    const LuaObject self(LuaStackSlot::Make(L, 1));
    const LuaObject key(LuaStackSlot::Make(L, 2));
    const LuaObject value(LuaStackSlot::Make(L, 3));
    LuaSetTop(L, 0);
    ClassOf(object)->NewIndex(self, key, value);
    return 0;
}

template <bool debug>
int ToStringRoutine(void* object, lua_State* L) {
    if (!TakesArguments(L, 1, 1)) return 0;
    CSTRING text;
    {
        const LuaObject self(LuaStackSlot::Make(L, 1));
        LuaSetTop(L, 0);
        text = debug ? ClassOf(object)->ToDebugString(self) : ClassOf(object)->ToString(self);
    }
    // The length is passed along, so the text may hold zero bytes.
    LuaPushLString(L, text.GetText(), static_cast<size_t>(text.GetLength()));
    return 1;
}

int ToWStringRoutine(void* object, lua_State* L) {
    if (!TakesArguments(L, 1, 1)) return 0;
    WSTRING text;
    {
        const LuaObject self(LuaStackSlot::Make(L, 1));
        LuaSetTop(L, 0);
        text = ClassOf(object)->ToWString(self);
    }
    LuaPushWideLString(L, text.GetText(), static_cast<size_t>(text.GetLength()));
    return 1;
}

int CallRoutine(void* object, lua_State* L) {
    if (!TakesArguments(L, 1, kAny)) return 0;
    LuaObjectVector results;
    {
        const LuaObject self(LuaStackSlot::Make(L, 1));
        LuaObjectVector arguments;
        // Slot 1 is the called object itself. For obj(5, 6) the top is 3 and the arguments become
        // {5, 6}; this has to happen before the stack is emptied.
        for (int32_t i = 2; i <= LuaGetTop(L); ++i) arguments.emplace_back(LuaStackSlot::Make(L, i));
        LuaSetTop(L, 0);
        ClassOf(object)->Call(self, arguments, results);
    }
    return LuaPushResults(L, results);
}

// A bound routine receives just the object and the state, so the operation code is fixed at
// compile time, with one instance per operator. Either operand may be the class instance: 2 * obj
// arrives with the number on the left.
template <int32_t code>
int ArithRoutine(void* object, lua_State* L) {
    if (!TakesArguments(L, 2, 2)) return 0;
    LuaObject result;
    {
        const LuaObject left(LuaStackSlot::Make(L, 1));
        const LuaObject right(LuaStackSlot::Make(L, 2));
        LuaSetTop(L, 0);
        result = ClassOf(object)->Arith(code, left, right);
    }
    PushHandle(L, result);
    return 1;
}

int UnmRoutine(void* object, lua_State* L) {
    // Lua hands the metamethod of a unary operator a second operand as well, so extra arguments
    // are accepted and ignored.
    if (!TakesArguments(L, 1, kAny)) return 0;
    LuaObject result;
    {
        const LuaObject operand(LuaStackSlot::Make(L, 1));
        LuaSetTop(L, 0);
        result = ClassOf(object)->Unm(operand);
    }
    PushHandle(L, result);
    return 1;
}

int LenRoutine(void* object, lua_State* L) {
    if (!TakesArguments(L, 1, kAny)) return 0;
    int32_t length = 0;
    {
        const LuaObject self(LuaStackSlot::Make(L, 1));
        LuaSetTop(L, 0);
        length = ClassOf(object)->Len(self);
    }
    LuaPushNumber(L, length);
    return 1;
}

// Three codes are enough for the six operators, as Lua evaluates a > b as b < a, a >= b as b <= a,
// and a ~= b as the negation of a == b.
template <int32_t code>
int CompareRoutine(void* object, lua_State* L) {
    if (!TakesArguments(L, 2, 2)) return 0;
    int32_t truth = 0;
    {
        const LuaObject left(LuaStackSlot::Make(L, 1));
        const LuaObject right(LuaStackSlot::Make(L, 2));
        LuaSetTop(L, 0);
        truth = ClassOf(object)->Compare(code, left, right);
    }
    LuaPushBoolean(L, truth != 0);
    return 1;
}

struct METAMETHOD {
    const char* name;
    LuaBoundFunction routine;
};

// In the order the constructor stores them.
const METAMETHOD kMetamethods[] = {
    {"__index", &IndexRoutine},
    {"__newindex", &NewIndexRoutine},
    {"__tostring", &ToStringRoutine<false>},
    {"__towstring", &ToWStringRoutine},
    {"__todebugstring", &ToStringRoutine<true>},
    {"__call", &CallRoutine},
    {"__add", &ArithRoutine<LUA_ARITH_ADD>},
    {"__sub", &ArithRoutine<LUA_ARITH_SUB>},
    {"__mul", &ArithRoutine<LUA_ARITH_MUL>},
    {"__div", &ArithRoutine<LUA_ARITH_DIV>},
    {"__mod", &ArithRoutine<LUA_ARITH_MOD>},
    {"__pow", &ArithRoutine<LUA_ARITH_POW>},
    {"__unm", &UnmRoutine},
    {"__concat", &ArithRoutine<LUA_ARITH_CONCAT>},
    {"__len", &LenRoutine},
    {"__eq", &CompareRoutine<LUA_COMPARE_EQ>},
    {"__lt", &CompareRoutine<LUA_COMPARE_LT>},
    {"__le", &CompareRoutine<LUA_COMPARE_LE>},
};

// Gives a borrowed pointer, since the map keeps ownership. An absent key and an entry holding a
// null handler both give null.
template <typename Map, typename Key>
typename Map::mapped_type::pointer Lookup(const Map& map, const Key& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : found->second.get();
}

}  // namespace

LUA_OBJECT_CLASS::LUA_OBJECT_CLASS(ILUA* host) : host_(host) {
    lua_State* L = host_->GetState();
    metatable_.SetNewTable(L, 0, 0);
    // The base pointer is taken here because ClassOf casts back to this type. The closures keep
    // this raw address, so the class object must outlive the last call made through them.
    LUA_OBJECT_CLASS* self = this;
    for (const METAMETHOD& metamethod : kMetamethods) {
        // The routines call virtual functions at call time, so the pairs can be stored before the
        // derived class is constructed.
        const LuaBoundFunctionPair pair{self, metamethod.routine};
        metatable_.SetClosureField(metamethod.name, LuaMemberClosureThunk, 0, nullptr, 0, &pair, sizeof(pair));
    }
}

LUA_OBJECT_CLASS::~LUA_OBJECT_CLASS() {
    errorMessage_.Clear();
    metatable_.Detach();
}

lua_State* LUA_OBJECT_CLASS::GetState() const { return host_->GetState(); }

LUA_CLASS::LUA_CLASS(ILUA* host) : LUA_OBJECT_CLASS(host) {}

LUA_CLASS::~LUA_CLASS() {
    // The handlers are deleted here, while the metatable handle is still attached; the base
    // destructor detaches it afterwards.
    arithHandlers_.clear();
    compareHandlers_.clear();
    indexHandlers_.clear();
    newIndexHandlers_.clear();
    len_.reset();
    unm_.reset();
    call_.reset();
    toDebugString_.reset();
    toWString_.reset();
    toString_.reset();
}

// Turns a type tag into the kind used in handler keys. Userdata splits in two by its metatable, so
// a handler can be registered for instances of this class alone. Light userdata and threads give
// LUA_KIND_ANY, which equals the wildcard and so matches wildcard entries only.
int32_t LUA_CLASS::OperandKind(const LuaObject& value) const {
    switch (value.GetType()) {
        case LUA_TAG_NIL: return LUA_KIND_NIL;
        case LUA_TAG_BOOLEAN: return LUA_KIND_BOOLEAN;
        case LUA_TAG_NUMBER: return LUA_KIND_NUMBER;
        case LUA_TAG_STRING: return LUA_KIND_STRING;
        case LUA_TAG_WSTRING: return LUA_KIND_WSTRING;
        case LUA_TAG_TABLE: return LUA_KIND_TABLE;
        case LUA_TAG_FUNCTION: return LUA_KIND_FUNCTION;
        case LUA_TAG_USERDATA: return IsOwnInstance(value) ? LUA_KIND_OWN : LUA_KIND_USERDATA;
        default: return LUA_KIND_ANY;
    }
}

// Tests the metatable and not the content, so an instance of another LUA_CLASS is not an own one.
bool LUA_CLASS::IsOwnInstance(const LuaObject& value) const {
    return LuaObject::IsUserdataWithMetatable(metatable_, value);
}

void* LUA_CLASS::PushInstance(size_t n) {
    lua_State* L = GetState();
    // The word, then the object at the next 16-byte boundary.
    char* payload = static_cast<char*>(LuaNewUserdata(L, sizeof(void*) + kObjectAlignment - 1 + n));
    const uintptr_t after = reinterpret_cast<uintptr_t>(payload + sizeof(void*));
    void* object = reinterpret_cast<void*>((after + kObjectAlignment - 1) & ~uintptr_t(kObjectAlignment - 1));
    // The leading word records where the object landed, as the padding depends on the block's
    // address. InstanceObject reads it back.
    std::memcpy(payload, &object, sizeof(void*));
    metatable_.Push();
    // Setting the metatable pops it, which leaves the new instance on the stack top.
    LuaSetMetatable(L, -2);
    return object;
}

std::pair<void*, LuaObject> LUA_CLASS::NewInstance(size_t n) {
    lua_State* L = GetState();
    void* object = PushInstance(n);
    // The handle is made before the next line pops the instance, its last place on the stack.
    LuaObject instance(LuaStackSlot::Top(L));
    LuaSetTop(L, -2);
    return std::make_pair(object, instance);
}

// Checks the type and that the block can hold the leading word, but not the class. A caller must
// know the class, for example through IsOwnInstance, before casting the address.
void* LUA_CLASS::InstanceObject(const LuaObject& value) {
    if (value.GetType() != LUA_TAG_USERDATA || value.GetSize() < sizeof(void*)) return nullptr;
    void* object = nullptr;
    std::memcpy(&object, value.GetPointer(), sizeof(void*));
    return object;
}

// Returns out so that a handler can end with the call. A null message is stored as the empty text.
LuaObject& LUA_CLASS::SetError(LuaObject& out, int32_t code, const char* message) {
    errorCode_ = code;
    errorMessage_ = CSTRING::ConstructCopy(message != nullptr ? message : "");
    out.SetNil(GetState());
    return out;
}

void LUA_CLASS::ResetError() {
    errorCode_ = LUA_CLASS_NO_ERROR;
    errorMessage_.Clear();
}

LUA_INDEX_HANDLER* LUA_CLASS::FindIndexHandler(int32_t keyKind) const {
    LUA_INDEX_HANDLER* handler = Lookup(indexHandlers_, keyKind);
    return handler != nullptr ? handler : Lookup(indexHandlers_, int32_t{LUA_KIND_ANY});
}

LUA_NEWINDEX_HANDLER* LUA_CLASS::FindNewIndexHandler(int32_t keyKind, int32_t valueKind) const {
    // An exact key kind outranks an exact value kind. A string key with a number value tries {3,
    // 2}, {3, 9}, {9, 2} and then {9, 9}.
    const std::pair<int32_t, int32_t> keys[] = {
        {keyKind, valueKind}, {keyKind, LUA_KIND_ANY}, {LUA_KIND_ANY, valueKind}, {LUA_KIND_ANY, LUA_KIND_ANY}};
    for (const auto& key : keys) {
        if (LUA_NEWINDEX_HANDLER* handler = Lookup(newIndexHandlers_, key)) return handler;
    }
    return nullptr;
}

LUA_ARITH_HANDLER* LUA_CLASS::FindArithHandler(int32_t code, int32_t leftKind, int32_t rightKind) const {
    // The operation outranks the operands: a handler for this code with two wildcard kinds is
    // found before a LUA_ARITH_ANY handler with exact kinds. For obj + 5 the order is {0, 7, 2},
    // {0, 9, 2}, {0, 7, 9}, {0, 9, 9}, then the same four with code 7, so an exact right operand
    // wins over an exact left one.
    for (const int32_t c : {code, int32_t{LUA_ARITH_ANY}}) {
        const std::tuple<int32_t, int32_t, int32_t> keys[] = {{c, leftKind, rightKind},
                                                              {c, LUA_KIND_ANY, rightKind},
                                                              {c, leftKind, LUA_KIND_ANY},
                                                              {c, LUA_KIND_ANY, LUA_KIND_ANY}};
        for (const auto& key : keys) {
            if (LUA_ARITH_HANDLER* handler = Lookup(arithHandlers_, key)) return handler;
        }
    }
    return nullptr;
}

// Operand kinds play no part in this lookup, so a comparison handler has to check the types of
// both operands itself.
LUA_COMPARE_HANDLER* LUA_CLASS::FindCompareHandler(int32_t code) const {
    LUA_COMPARE_HANDLER* handler = Lookup(compareHandlers_, code);
    return handler != nullptr ? handler : Lookup(compareHandlers_, int32_t{LUA_COMPARE_ANY});
}

// Storing a null handler makes lookups of this kind fall through to the LUA_KIND_ANY entry.
void LUA_CLASS::SetIndexHandler(int32_t keyKind, std::unique_ptr<LUA_INDEX_HANDLER> handler) {
    indexHandlers_[keyKind] = std::move(handler);
}

void LUA_CLASS::SetCompareHandler(int32_t code, std::unique_ptr<LUA_COMPARE_HANDLER> handler) {
    compareHandlers_[code] = std::move(handler);
}

LuaObject LUA_CLASS::Index(const LuaObject& self, const LuaObject& key) {
    LuaObject result;
    if (LUA_INDEX_HANDLER* handler = FindIndexHandler(OperandKind(key))) {
        handler->Invoke(result, *this, self, key);
    } else {
        SetError(result, LUA_CLASS_NOT_SUPPORTED, "");
    }
    // Whatever error the handler recorded ends here; the script receives the result alone.
    ResetError();
    return result;
}

void LUA_CLASS::NewIndex(const LuaObject& self, const LuaObject& key, const LuaObject& value) {
    // Without a handler the assignment is dropped silently.
    if (LUA_NEWINDEX_HANDLER* handler = FindNewIndexHandler(OperandKind(key), OperandKind(value))) {
        handler->Invoke(*this, self, key, value);
    }
    ResetError();
}

CSTRING LUA_CLASS::ToString(const LuaObject& self) {
    CSTRING text;
    if (toString_ != nullptr) toString_->Invoke(text, *this, self);
    ResetError();
    return text;
}

WSTRING LUA_CLASS::ToWString(const LuaObject& self) {
    WSTRING text;
    if (toWString_ != nullptr) toWString_->Invoke(text, *this, self);
    ResetError();
    return text;
}

CSTRING LUA_CLASS::ToDebugString(const LuaObject& self) {
    CSTRING text;
    // Cleared at the start too, since the error code decides the text below and an old error would
    // pass for a failure of this call.
    ResetError();
    // The first handler installed is the one used: if it fails, a fixed text replaces its output
    // and the next handler is not tried.
    if (toDebugString_ != nullptr) {
        toDebugString_->Invoke(text, *this, self);
        if (errorCode_ != LUA_CLASS_NO_ERROR) text = CSTRING::ConstructLiteral("\"userdata\" todebugstring failed");
    } else if (toString_ != nullptr) {
        toString_->Invoke(text, *this, self);
        if (errorCode_ != LUA_CLASS_NO_ERROR) text = CSTRING::ConstructLiteral("\"userdata\" tostring failed");
    } else if (toWString_ != nullptr) {
        WSTRING wide;
        toWString_->Invoke(wide, *this, self);
        text = wide.ToNarrow();
        if (errorCode_ != LUA_CLASS_NO_ERROR) text = CSTRING::ConstructLiteral("\"userdata\" towstring failed");
    } else {
        text = CSTRING::ConstructLiteral("\"userdata\" without todebugstring,tostring,towstring");
    }
    ResetError();
    return text;
}

void LUA_CLASS::Call(const LuaObject& self, LuaObjectVector& arguments, LuaObjectVector& results) {
    // Without a handler the results stay as they came, which is empty when CallRoutine is the
    // caller, so the script call gives no values.
    if (call_ != nullptr) call_->Invoke(*this, self, arguments, results);
    ResetError();
}

// Also serves concatenation, which shares the handler table with the arithmetic codes.
LuaObject LUA_CLASS::Arith(int32_t code, const LuaObject& left, const LuaObject& right) {
    LuaObject result;
    if (LUA_ARITH_HANDLER* handler = FindArithHandler(code, OperandKind(left), OperandKind(right))) {
        handler->Invoke(result, *this, code, left, right);
    } else {
        SetError(result, LUA_CLASS_NOT_SUPPORTED, "");
    }
    ResetError();
    return result;
}

LuaObject LUA_CLASS::Unm(const LuaObject& operand) {
    LuaObject result;
    if (unm_ != nullptr) {
        unm_->Invoke(result, *this, operand);
    } else {
        SetError(result, LUA_CLASS_NOT_SUPPORTED, "");
    }
    ResetError();
    return result;
}

int32_t LUA_CLASS::Len(const LuaObject& self) {
    // The length is taken before the reset, so a handler may record an error and still give a
    // number.
    const int32_t length = len_ != nullptr ? len_->Invoke(*this, self) : 0;
    ResetError();
    return length;
}

int32_t LUA_CLASS::Compare(int32_t code, const LuaObject& left, const LuaObject& right) {
    LUA_COMPARE_HANDLER* handler = FindCompareHandler(code);
    // Without a handler the answer is 0, so even == between two instances that reaches this point
    // is false.
    const int32_t truth = handler != nullptr ? handler->Invoke(*this, code, left, right) : 0;
    ResetError();
    return truth;
}
