// A scripting host for the tests of the var class: runs script texts,
// hands native objects to scripts and converts values both ways.
#pragma once

#include "basic/atom_table.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "script/bindings/lua_imp.h"
#include "script/bindings/lua_var_class.h"
#include "tests/script/bindings/script_results.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A dictionary object of kind 5 (so wrappers start in method mode) with one
// method: "Sum" appends the sum of its integer arguments and their count.
class SUM_OBJECT : public PROPERTY_OBJECT {
public:
    SUM_OBJECT() : PROPERTY_OBJECT(5) { SumAtom(); }
    static uint32_t SumAtom() { return GetGlobalAtomTable()->Intern("Sum", true); }
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        if (member != SumAtom()) return PROPERTY_OBJECT::CallMethod(member, frame);
        int32_t sum = 0;
        for (int32_t i = 0; i < frame.count; ++i) sum += (*frame.stack)[frame.first + i].AsInt();
        frame.stack->PushInt(sum);
        frame.stack->PushInt(frame.count);
        return 2;
    }
};

class LuaVarFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host_.reset(new LUA_IMP());
        L = host_->GetState();
        var_ = host_->GetVarClass();
        ASSERT_NE(var_, nullptr);
    }

    // The results of the text as one text (see RunScriptResults).
    std::string Run(const std::string& source) { return RunScriptResults(*host_, source); }

    // A handle on the first result of the text.
    LuaObject Eval(const std::string& source) {
        const std::string chunk = "return " + source;
        LuaObject result;
        if (LuaLoadBuffer(L, chunk.data(), chunk.size(), "=t") == 0 && LuaPCall(L, 0, 1, 0) == 0) {
            result.AssignSlot(LuaStackSlot::Top(L));
        }
        LuaSetTop(L, 0);
        return result;
    }

    void SetGlobal(const char* name, const LuaObject& value) {
        value.Push();
        LuaSetField(L, LUA_GLOBALS_INDEX, name);
    }

    // A wrapper holding a reference to the object, as the global name.
    void WrapAsGlobal(const char* name, DYNAMIC_OBJECT* object, bool propertyMode = false) {
        LuaObject wrapper;
        var_->WrapObject(wrapper, object, propertyMode, true);
        SetGlobal(name, wrapper);
    }

    void Collect() { LuaGcFullCollect(L); }

    std::unique_ptr<LUA_IMP> host_;
    lua_State* L = nullptr;
    LUA_VAR_CLASS* var_ = nullptr;
};
