/*
 * Holds a lock-guarded bit mask and signals the matching event when the mask leaves zero or is
 * found to be zero after a clear.
 */
#include "drivers/sound/audio_activity.h"

#include "platform/event.h"

AUDIO_ACTIVITY::AUDIO_ACTIVITY()
    : active_(platform::CreateEvent(true, false)), idle_(platform::CreateEvent(true, false)) {}

void AUDIO_ACTIVITY::SetBit(int32_t bit) {
    if (bit < 0 || bit > 31) return;
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (mask_ == 0) {
        platform::SetEvent(active_.get());
        platform::ResetEvent(idle_.get());
    }
    mask_ |= uint32_t(1) << bit;
}

void AUDIO_ACTIVITY::ClearBit(int32_t bit) {
    if (bit < 0 || bit > 31) return;
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    mask_ &= ~(uint32_t(1) << bit);
    // This also holds when no bit was set before, so clearing a bit on a fresh object signals
    // idle.
    if (mask_ == 0) {
        platform::ResetEvent(active_.get());
        platform::SetEvent(idle_.get());
    }
}

uint32_t AUDIO_ACTIVITY::GetMask() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return mask_;
}
