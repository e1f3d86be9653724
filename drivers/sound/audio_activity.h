// AUDIO_ACTIVITY: which channels' queues are delivering audio, one bit per
// channel, with two manual-reset events: "active" is set while any bit is
// set (it wakes the speaker), "idle" while none is. Both start unset.
// The queues set and clear the bits; any thread may.
#pragma once

#include <cstdint>

#include "basic/handle_owner.h"
#include "platform/critical_section.h"
#include "platform/handle.h"

class AUDIO_ACTIVITY {
public:
    AUDIO_ACTIVITY();
    AUDIO_ACTIVITY(const AUDIO_ACTIVITY&) = delete;
    AUDIO_ACTIVITY& operator=(const AUDIO_ACTIVITY&) = delete;

    // Bits 0 to 31; others are ignored.
    void SetBit(int32_t bit);
    void ClearBit(int32_t bit);
    uint32_t GetMask();
    platform::HANDLE GetActiveEvent() const { return active_.get(); }
    platform::HANDLE GetIdleEvent() const { return idle_.get(); }

private:
    platform::CRITICAL_SECTION lock_;
    uint32_t mask_ = 0;
    HANDLE_OWNER active_;
    HANDLE_OWNER idle_;
};
