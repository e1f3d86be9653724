/*
 * Makes a script function callable from UI expressions. An object is in one of two states: source_
 * is set and value_ holds the environment to compile in, or source_ is null and value_ holds the
 * function, or nothing after a failed compile. CallMethod goes through EnsureCompiled, which moves
 * the object from the first state to the second for good. Serializing needs the first state, so a
 * snippet that has been called has no stored form any more.
 */
#include "ui/description/expressions/script_function_object.h"

#include "basic/base_atoms.h"
#include "basic/variant_array.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_var_class.h"
#include "script/engine/lib/lua_load.h"
#include "ui/description/expressions/value_stream.h"

#include <cstring>

SCRIPT_FUNCTION_OBJECT::SCRIPT_FUNCTION_OBJECT(ILUA* host) : DYNAMIC_OBJECT(KIND), host_(host) {}

SCRIPT_FUNCTION_OBJECT* SCRIPT_FUNCTION_OBJECT::FromFunction(ILUA* host, const LuaObject& function) {
    SCRIPT_FUNCTION_OBJECT* object = new SCRIPT_FUNCTION_OBJECT(host);
    object->value_.Assign(function);
    return object;
}

SCRIPT_FUNCTION_OBJECT* SCRIPT_FUNCTION_OBJECT::FromSource(ILUA* host, const LuaObject& environment,
                                                           const char* text, int32_t length) {
    SCRIPT_FUNCTION_OBJECT* object = new SCRIPT_FUNCTION_OBJECT(host);
    object->value_.Assign(environment);
    // A negative length asks for the text to be measured: -1 with "a+b" stores 3 characters in a
    // buffer of 4 bytes. An empty source still counts as one, because EnsureCompiled tests the
    // buffer pointer and not the length.
    if (length < 0) length = text != nullptr ? int32_t(std::strlen(text)) : 0;
    object->source_.reset(new char[size_t(length) + 1]);
    if (length > 0) std::memcpy(object->source_.get(), text, size_t(length));
    object->source_[size_t(length)] = '\0';
    object->sourceLength_ = length;
    return object;
}

bool SCRIPT_FUNCTION_OBJECT::EnsureCompiled() {
    if (source_ != nullptr) {
        lua_State* L = host_ != nullptr ? host_->GetState() : nullptr;
        LuaObject compiled;
        if (L != nullptr) {
            const int32_t height = LuaGetTop(L);
            if (LuaLoadBuffer(L, source_.get(), size_t(sourceLength_), "") == 0) {
                // The environment is pushed above the loaded function, which is therefore at -2.
                // LuaSetFenv takes the table off again, so the function is on top when AssignSlot
                // reads it.
                if (value_.IsTable()) {
                    value_.Push();
                    LuaSetFenv(L, -2);
                }
                compiled.AssignSlot(LuaStackSlot::Top(L));
            } else {
                host_->ReportLoadError();
            }
            LuaSetTop(L, height);
        }
        // A source that does not compile leaves nothing to call.
        value_.Assign(compiled);
        // value_ no longer holds the environment, so the source could not be compiled properly
        // again. Dropping it after a failure too means the error is reported once and later calls
        // simply find no function.
        source_.reset();
        sourceLength_ = 0;
    }
    return value_.IsFunction();
}

int32_t SCRIPT_FUNCTION_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == ATOM_META_SERIALIZE) {
        int32_t result = -7;
        VALUE_STREAM_WRITER* writer =
            VALUE_STREAM_WRITER::FromCallArgument(frame, result);
        if (writer == nullptr) return result;
        if (source_ == nullptr) return NO_SUCH_METHOD;
        BIT_STREAM& stream = writer->GetStream();
        // Two 8-bit type tags enclose the 24-bit class code, so 40 bits precede the text, and a
        // reader has to take them in this order.
        stream.WriteBits(VST_CLASS_OBJECT, 8);
        stream.WriteBits(VALUE_STREAM_SCRIPT_FUNCTION_CODE, 24);
        stream.WriteBits(VST_TEXT, 8);
        VALUE_STREAM_WRITER::WriteNarrowText(stream, source_.get(), size_t(sourceLength_));
        return 0;
    }
    if (member != MEMBER_CALL) return DYNAMIC_OBJECT::CallMethod(member, frame);
    LUA_VAR_CLASS* varClass = host_ != nullptr ? host_->GetVarClass() : nullptr;
    if (varClass == nullptr) return NO_SUCH_METHOD;
    // Without a function the arguments are still cut, as after a call.
    return varClass->CallWithVariants(EnsureCompiled() ? &value_ : nullptr, frame);
}

uint32_t SCRIPT_FUNCTION_OBJECT::QueryCapability(uint32_t member) {
    return member == MEMBER_CALL ? CAN_CALL : DYNAMIC_OBJECT::QueryCapability(member);
}
