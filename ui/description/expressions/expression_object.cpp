/*
 * Lets a compiled cell list be called and saved like any other object value. A call moves the
 * caller's arguments to a fresh evaluation stack, runs the cells there and moves the wanted
 * results to the end of the caller's array, while saving writes the cells into a value stream. A
 * null list is replaced by the empty one on the way in, so both paths use the held list without a
 * check.
 */
#include "ui/description/expressions/expression_object.h"

#include "basic/base_atoms.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/expressions/value_stream.h"

EXPRESSION_OBJECT::EXPRESSION_OBJECT(VARIANT_LIST* code, KVUI_NAMESPACE* owner)
    : DYNAMIC_OBJECT(KIND), code_(code != nullptr ? code : VARIANT_LIST::GetEmpty()), owner_(owner) {}

EXPRESSION_OBJECT::~EXPRESSION_OBJECT() { code_->Release(); }

void EXPRESSION_OBJECT::SetCode(VARIANT_LIST* code) {
    VARIANT_LIST* old = code_;
    code_ = code != nullptr ? code : VARIANT_LIST::GetEmpty();
    old->Release();
}

namespace {

int32_t SerializeCode(const VARIANT_LIST* code, CALL_ARGS& frame) {
    int32_t result = -7;
    VALUE_STREAM_WRITER* writer =
        VALUE_STREAM_WRITER::FromCallArgument(frame, result);
    if (writer == nullptr) return result;
    BIT_STREAM& stream = writer->GetStream();
    stream.WriteBits(VST_CLASS_OBJECT, 8);
    stream.WriteBits(VALUE_STREAM_EXPRESSION_FUNCTION_CODE, 24);
    stream.WriteBits(VST_CODE, 8);
    stream.WriteBits(code->count, 32);
    for (uint32_t i = 0; i < code->count; ++i) writer->WriteValue(code->GetItems()[i]);
    return 0;
}

}  // namespace

int32_t EXPRESSION_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == ATOM_META_SERIALIZE) return SerializeCode(code_, frame);
    if (member != MEMBER_CALL) return NO_SUCH_METHOD;
    EVALUATION_STACK stack(nullptr, owner_);
    VARIANT_ARRAY* caller = frame.stack;
    int32_t first = frame.first < 0 ? 0 : frame.first;
    int32_t count = frame.count < 0 ? 0 : frame.count;
    if (caller == nullptr) count = 0;
    // Cuts the range to what the array holds: with 5 cells, first 3 and count 4, two arguments are
    // left.
    if (caller != nullptr && first + count > caller->GetCount()) count = caller->GetCount() > first ? caller->GetCount() - first : 0;
    for (int32_t i = 0; i < count; ++i) {
        (*caller)[first + i].MakeOwned();
        stack.AddEmpty()->MoveAssign((*caller)[first + i]);
    }
    // The object stays alive while its code runs, even if the code drops the
    // last other reference.
    AddRef();
    // A share of its own for the run: if the code leads to SetCode on this object, only the
    // object's share goes.
    VARIANT_LIST* code = code_->Share();
    RunExpression(code, stack);
    int32_t results = 0;
    if (frame.wanted != 0 && caller != nullptr) {
        // The arguments fill the lowest cells, so results start at index count: with 2 arguments,
        // 5 cells after the run and wanted 1, only cell 2 goes back. A negative wanted sets no
        // limit.
        results = stack.GetCount() - count;
        if (frame.wanted > 0 && results > frame.wanted) results = frame.wanted;
        for (int32_t i = count; i < count + results; ++i) {
            stack[i].MakeOwned();
            caller->AddEmpty()->MoveAssign(stack[i]);
        }
    }
    code->Release();
    Release();
    return results;
}
