// The one-shot timer of the muting devices: fires once on the main thread
// after its delay, unless cancelled first.
#pragma once

#include <cstdint>
#include <functional>

#include "kvcore/interface/callback_holder.h"

struct TIMER_PAYLOAD;

// "sound"."pause_mp3_sooner" in milliseconds: values below secondsBelow
// count as seconds, the others as milliseconds.
uint32_t ReadPauseSoonerDelayMs(uint32_t secondsBelow);

class MUTING_TIMER {
public:
    MUTING_TIMER() = default;
    ~MUTING_TIMER() { Cancel(); }
    MUTING_TIMER(const MUTING_TIMER&) = delete;
    MUTING_TIMER& operator=(const MUTING_TIMER&) = delete;

    // Replaces a pending timer; false without a main thread.
    bool Start(uint32_t delayMs, std::function<void()> onFire);
    void Cancel();
    bool IsPending() const { return pending_; }

private:
    void OnTimer(const TIMER_PAYLOAD* payload);

    CALLBACK_HOLDER holder_;
    std::function<void()> onFire_;
    bool pending_ = false;
};
