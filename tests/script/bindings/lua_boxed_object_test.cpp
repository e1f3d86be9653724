// Framework objects and VARIANT values crossing into scripts: the flag
// bits and references of boxed objects, boxes pushed beyond the room the
// stack had, and VARIANT values written into script table fields.
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "script/bindings/lua_variant_object.h"
#include "script/bindings/scoped_variant.h"
#include "tests/script/bindings/lua_var_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lua_boxed_object_test {

class LuaBoxes : public LuaVarFixture {
protected:
    // The word in the payload of the box at the stack slot.
    uintptr_t WordAt(LuaStackSlot slot) {
        uintptr_t word = 0;
        std::memcpy(&word, LuaToUserdata(L, slot.index), sizeof word);
        return word;
    }
};

TEST_F(LuaBoxes, ObjectBoxesCarryTheirFlagsInTheLowBits) {
    const struct {
        uint32_t kind;
        bool mark;
        bool reference;
        uintptr_t bits;
    } cases[] = {
        {6, false, false, LUA_VAR_CLASS::WORD_PROPERTY_MODE},
        {2, false, false, LUA_VAR_CLASS::WORD_PROPERTY_MODE},
        {5, false, false, 0},
        {5, true, false, LUA_VAR_CLASS::WORD_PROPERTY_MODE},
        {5, false, true, LUA_VAR_CLASS::WORD_HOLDS_REFERENCE},
        {6, false, true, LUA_VAR_CLASS::WORD_PROPERTY_MODE | LUA_VAR_CLASS::WORD_HOLDS_REFERENCE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.mark ? " marked" : "") + (c.reference ? " referenced" : ""));
        PROPERTY_OBJECT* object = new PROPERTY_OBJECT(c.kind);
        const uint32_t before = object->GetRefCount();
        const LuaStackSlot slot = var_->PushObject(L, object, c.mark, c.reference);
        EXPECT_EQ(slot.index, LuaGetTop(L));
        EXPECT_EQ(WordAt(slot), reinterpret_cast<uintptr_t>(object) | c.bits);
        EXPECT_EQ(object->GetRefCount(), before + (c.reference ? 1u : 0u));
        LuaSetTop(L, 0);
        Collect();
        EXPECT_EQ(object->GetRefCount(), before);
        object->Release();
    }
}

// Pushes as many boxes as its first argument asks (the second: through the
// var class; the third: each holding a reference), then answers how many it
// pushed.
LUA_VAR_CLASS* g_varClass = nullptr;
PROPERTY_OBJECT* g_object = nullptr;

int PushBoxes(lua_State* L) {
    const int32_t count = static_cast<int32_t>(LuaToNumber(L, 1));
    const bool objects = LuaToBoolean(L, 2) != 0;
    const bool referenced = LuaToBoolean(L, 3) != 0;
    LuaObject metatable;
    for (int32_t i = 0; i < count; ++i) {
        if (objects) {
            (void)g_varClass->PushObject(L, g_object, false, referenced);
        } else {
            (void)LuaStackSlot::PushBoxedPointer(L, &metatable, metatable);
        }
    }
    LuaPushNumber(L, count);
    return 1;
}

TEST_F(LuaBoxes, PushingBoxesGrowsTheStackUpToItsLimit) {
    g_varClass = var_;
    g_object = new PROPERTY_OBJECT(5);
    LuaPushCFunction(L, &PushBoxes);
    LuaSetField(L, LUA_GLOBALS_INDEX, "push");
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"pcall(push, 5000, false)", "true,5000"},
        {"pcall(push, 5000, true)", "true,5000"},
        {"select(2, pcall(push, 9000, false)):find('stack overflow') ~= nil", "true"},
        {"select(2, pcall(push, 9000, true)):find('stack overflow') ~= nil", "true"},
        {"pcall(push, 5000, true, true)", "true,5000"},
        {"select(2, pcall(push, 9000, true, true)):find('stack overflow') ~= nil", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Run(std::string("return ") + c.call), c.expected);
    }
    // Every pushed box let its reference go; the failed push took none.
    Collect();
    EXPECT_EQ(g_object->GetRefCount(), 1u);
    g_object->Release();
}

TEST_F(LuaBoxes, VariantFieldsAreWrittenByIndexOrAtomName) {
    ASSERT_EQ(Run("log = {} t = setmetatable({}, {__newindex = function(t, k, v) log[#log + 1] = tostring(k) "
                  "rawset(t, k, v) end})"),
              "");
    const LuaObject table = Eval("t");
    const uint32_t atom = GetGlobalAtomTable()->Intern("speed", true);
    SCOPED_VARIANT number;
    number.SetInt(7);
    SCOPED_VARIANT pointer;
    pointer.SetRawPointer(this);
    const struct {
        uint32_t id;
        const VARIANT* value;
        bool written;
        const char* check;  // script text that must give "7"
    } cases[] = {
        {0x60000003u, &number, true, "t[3]"},
        {0x5FFFFFFFu, &number, true, "t[-1]"},
        {0x60000000u, &number, true, "t[0]"},
        {atom, &number, true, "t.speed"},
        {0x60000004u, &pointer, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LUA_VARIANT_OBJECT::SetVariantField(var_, table, c.id, *c.value), c.written);
        if (c.check != nullptr) {
            EXPECT_EQ(Run(std::string("return ") + c.check), "7");
        }
    }
    EXPECT_EQ(Run("return table.concat(log, ' '), t[4]"), "3 -1 0 speed,nil");
}

}  // namespace lua_boxed_object_test
