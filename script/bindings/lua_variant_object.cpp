/*
 * Carries property reads, writes, calls and walks from native code into a held script value, and
 * brings the results back as VARIANTs. Atoms become script keys in AtomKey; field reads, field
 * writes and walk steps then go through RunProtected, so that a script error turns into a failed
 * answer. An object is linked into its var class's list from construction until Orphan, and a null
 * varClass_ marks it as orphaned. The iterator reads through the same object and marks its own end
 * with a null walk_.
 */
#include "script/bindings/lua_variant_object.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/debug_logger.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "script/bindings/lua_call_time_limit.h"
#include "script/bindings/lua_var_class.h"
#include "script/engine/core/lua_vm.h"

#include <functional>
#include <new>

namespace {

// LuaCPCall passes its data pointer on as a light userdata argument, so slot 1 holds the address
// of RunProtected's work.
int RunNative(lua_State* L) {
    (*static_cast<std::function<void()>*>(LuaToUserdata(L, 1)))();
    return 0;
}

// Runs the work in protected mode; a script error is logged and answers
// false. The stack is left as it was.
bool RunProtected(lua_State* L, const char* what, std::function<void()> work) {
    const int32_t top = LuaGetTop(L);
    const LUA_TIMED_CALL timed(L);
    const int32_t status = LuaCPCall(L, &RunNative, &work);
    if (status != LUA_STATUS_OK) {
        const char* message = LuaType(L, -1) == LUA_TAG_STRING ? LuaToLString(L, -1, nullptr) : "";
        LOG(lua, 2, "LUA_VARIANT_OBJECT::%s failed: %s", what, message);
    }
    // The logged message points into a string on the stack, so the log line has to run before this
    // drops it.
    LuaSetTop(L, top);
    return status == LUA_STATUS_OK;
}

// The script key an atom names: a number atom's number, else its name.
// Reads and writes use the same key, so a field written is found again.
LuaObject AtomKey(lua_State* L, uint32_t id) {
    LuaObject key(L);
    // Number atoms become integer keys, so that t[5] is found by number and not by the text "5".
    // For example, id 0x60000005 gives 5 and id 0x5FFFFFFF gives -1.
    if (id >= ATOM_TABLE::FIRST_NUMBER_ID && id <= ATOM_TABLE::LAST_NUMBER_ID) {
        key.SetInteger(L, ATOM_TABLE::AtomToNumber(id));
    } else {
        ATOM_TABLE* atoms = GetGlobalAtomTable();
        key.SetString(L, atoms != nullptr ? atoms->GetName(id) : "");
    }
    return key;
}

// Pushes t[k] of the two values below it, with handlers.
int ReadField(lua_State* L) {
    // Slot 1 is the table and slot 2 the key; the lookup replaces the key with the result, which
    // is the one value returned.
    LuaGetTable(L, 1);
    return 1;
}

}  // namespace

// Uses varClass without a null test, so Create must have made that test first.
LUA_VARIANT_OBJECT::LUA_VARIANT_OBJECT(LUA_VAR_CLASS* varClass, const LuaObject& value)
    : DYNAMIC_OBJECT(6), varClass_(varClass), value_(value) {
    varClass_->LinkVariantObject(this);
}

LUA_VARIANT_OBJECT* LUA_VARIANT_OBJECT::Create(LUA_VAR_CLASS* varClass, const LuaObject& value) {
    if (varClass == nullptr) return nullptr;
    return new (std::nothrow) LUA_VARIANT_OBJECT(varClass, value);
}

LUA_VARIANT_OBJECT::~LUA_VARIANT_OBJECT() { Orphan(); }

// Unlinks while varClass_ is still set, then clears it. A second call skips the unlinking, so the
// destructor can call this after the var class already has.
void LUA_VARIANT_OBJECT::Orphan() {
    if (varClass_ != nullptr) varClass_->UnlinkVariantObject(this);
    varClass_ = nullptr;
    value_.Detach();
}

bool LUA_VARIANT_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    if (varClass_ == nullptr) return false;
    switch (member) {
    case ATOM_META_WHICH:
        out.SetRawPointer(value_.GetPointer());
        return true;
    case MEMBER_HELD_VALUE:
        // The pointer leads to this object's own handle, so it is good only as long as the object
        // lives.
        out.SetRawPointer(&value_);
        return true;
    case ATOM_PRIVATE_CONTAINER_TAG:
        out.SetInt(CONTAINER_TAG);
        return true;
    case ATOM_META_LEN:
        if (value_.IsTable()) {
            out.SetInt(value_.GetLength());
            return true;
        }
        break;
    default:
        break;
    }
    // Ids from 0xC0000000 up are never looked up as table fields. MEMBER_HELD_VALUE lies in that
    // range, which is why the switch has to answer it first.
    if (member >= 0xC0000000u || !value_.IsTable()) return false;
    lua_State* L = varClass_->GetState();
    // Lives outside the protected work, so the result is still held once RunProtected has put the
    // stack back.
    LuaObject field;
    const bool read = RunProtected(L, "GetProperty", [&] {
        LuaPushCFunction(L, &ReadField);
        value_.Push();
        AtomKey(L, member).Push();
        // Function, table and key fill the top three slots, so the function to call sits at top -
        // 3.
        LuaCall(L, L->top - 3, 1);
        field.AssignSlot(LuaStackSlot::Top(L));
    });
    return read && varClass_->ToVariant(field, &out, false);
}

bool LUA_VARIANT_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    if (varClass_ == nullptr || !value_.IsTable() || member >= 0xC0000000u) return false;
    lua_State* L = varClass_->GetState();
    bool written = false;
    const bool ran = RunProtected(L, "SetProperty", [&] { written = SetVariantField(varClass_, value_, member, value); });
    // Two ways to fail: a raised error makes ran false, while a value with no script form returns
    // normally and leaves written false.
    return ran && written;
}

bool LUA_VARIANT_OBJECT::SetVariantField(LUA_VAR_CLASS* varClass, const LuaObject& table, uint32_t id,
                                         const VARIANT& value) {
    if (varClass == nullptr) return false;
    LuaObject converted;
    // Converting comes before the key is made and the table touched, so a failed conversion leaves
    // the table unchanged.
    if (!varClass->FromVariant(value, converted, true)) return false;
    lua_State* L = varClass->GetState();
    // The key and converted handles stay in scope across the assignment and keep their values
    // alive while a "__newindex" handler runs.
    const LuaObject key = AtomKey(L, id);
    const LuaValue t = table.GetValue();
    const LuaValue k = key.GetValue();
    const LuaValue v = converted.GetValue();
    LuaVmSetTable(L, &t, &k, &v);
    return true;
}

int32_t LUA_VARIANT_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member != ATOM_META_CALL || varClass_ == nullptr) return NO_SUCH_METHOD;
    return varClass_->CallWithVariants(&value_, frame);
}

MEMBER_ITERATOR* LUA_VARIANT_OBJECT::CreateIterator() {
    if (varClass_ == nullptr || !value_.IsTable()) return nullptr;
    return new LUA_VARIANT_ITERATOR(this);
}

uint32_t LUA_VARIANT_OBJECT::QueryCapability(uint32_t member) {
    if (member == ATOM_META_CALL) return value_.IsCallable() ? CAN_CALL : 0;
    return NOT_DECLARED;
}

// --- LUA_VARIANT_ITERATOR -------------------------------------------------------------

LUA_VARIANT_ITERATOR::LUA_VARIANT_ITERATOR(LUA_VARIANT_OBJECT* object)
    : ref_(object), object_(object), walk_(new LUA_TABLE_ITERATOR(object->GetValue(), false)) {
    LUA_TABLE_ITERATOR* walk = walk_.get();
    // A failed first step drops the walk, so the iterator starts out with no item instead of
    // reporting an error.
    if (!RunProtected(object->GetValue().GetState(), "CreateIterator", [walk] { walk->First(); })) walk_.reset();
}

bool LUA_VARIANT_ITERATOR::HasItem() { return walk_ != nullptr && walk_->IsValid(); }

void LUA_VARIANT_ITERATOR::Key(uint32_t& atom) {
    atom = 0;
    if (!HasItem()) return;
    const LuaObject& key = walk_->GetKey();
    if (key.IsNumber()) {
        atom = ATOM_TABLE::NumberToAtom(key.GetInteger());
    } else if (key.IsString()) {
        ATOM_TABLE* atoms = GetGlobalAtomTable();
        if (atoms != nullptr) {
            atom = atoms->GetId(static_cast<const char*>(key.GetStringData()), static_cast<int32_t>(key.GetSize()),
                                true, false);
        }
    }
}

void LUA_VARIANT_ITERATOR::Current(VARIANT& out) {
    LUA_VAR_CLASS* varClass = object_->GetVarClass();
    // An orphaned object has no var class left to convert with, so the item reads as nil even if
    // the walk still stands on one.
    if (!HasItem() || varClass == nullptr || !varClass->ToVariant(walk_->GetValue(), &out, false)) out.SetNil();
}

bool LUA_VARIANT_ITERATOR::Next() {
    if (!HasItem()) return false;
    lua_State* L = object_->GetValue().GetState();
    LUA_TABLE_ITERATOR* walk = walk_.get();
    // A missing state or a raised error drops the walk for good; later calls then stop at the
    // HasItem test.
    if (L == nullptr || !RunProtected(L, "Next", [walk] { walk->Next(); })) walk_.reset();
    return HasItem();
}
