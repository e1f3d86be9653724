#include "ui/description/expressions/call_argument_view.h"

CALL_ARGUMENT_VIEW::CALL_ARGUMENT_VIEW(VARIANT_ARRAY& stack, int32_t argumentCount, int32_t commandSlots)
    : CALL_ARGS(&stack, 0, 0, -1), stack_(stack), view_(&stack, argumentCount < 0 ? 0 : argumentCount),
      slots_(argumentCount > commandSlots ? argumentCount : commandSlots) {
    // The frame itself covers only the values present, so that direct
    // reads of the frame stay on the stack.
    first = view_.GetOffset();
    count = stack.GetCount() - first;
}

void CALL_ARGUMENT_VIEW::Finish() { stack_.KeepByMask(view_.GetOffset(), view_.GetWrittenMask()); }
