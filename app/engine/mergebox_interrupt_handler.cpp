/*
 * Keeps the interrupt flag in one function-local static object. Setting and reading take the same
 * lock, and no method lowers the flag, so a second SetInterrupted merely logs again.
 */
#include "app/engine/mergebox_interrupt_handler.h"

#include "basic/debug_logger.h"

MERGEBOX_INTERRUPT_HANDLER& MERGEBOX_INTERRUPT_HANDLER::Get() {
    static MERGEBOX_INTERRUPT_HANDLER handler;
    return handler;
}

void MERGEBOX_INTERRUPT_HANDLER::SetInterrupted() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    LOG(mergebox, 1, "interrupted in %s", "MERGEBOX_INTERRUPT_HANDLER::SetInterrupted");
    interrupted_ = true;
    LOG(mergebox, 1, "Update interrupted");
}

bool MERGEBOX_INTERRUPT_HANDLER::IsInterrupted() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return interrupted_;
}
