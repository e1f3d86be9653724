// WAVEOUT_NULL: the silent wave-out device. It plays nothing and only keeps
// time: each buffer comes back to the owner after its own duration
// (frames × 1000 / rate ms), in order, from a timer of the device's thread.
// It has "speaker_number_of_buffers" slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drivers/sound/waveout_device.h"
#include "kvcore/implementation/timer_types.h"

class WAVEOUT_NULL : public WAVEOUT_DEVICE {
public:
    WAVEOUT_NULL(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread);

    int32_t PlayBuffer(SOUND_BUFFER_OWNER& buffer) override;
    // Releases the message at once.
    void QueueControl(SOUND_BUFFER_OWNER buffer) override;
    bool HasFreeSlot() const override;
    bool IsPlaying() const override;
    void Close() override;
    // Deletes the device at once when nothing is in flight, else after the
    // last buffer has timed out.
    void Release() override;

protected:
    ~WAVEOUT_NULL() override;

private:
    struct SLOT {
        SOUND_BUFFER_OWNER buffer;
        uint32_t start = 0;     // device ticks when queued
        uint32_t playTime = 0;  // ms
        bool inUse = false;
    };

    void OnTimer(const TIMER_PAYLOAD* payload);
    void ArmTimer(uint32_t period);

    CALLBACK_HOLDER timer_;
    std::vector<SLOT> slots_;
    size_t writeCursor_ = 0;
    size_t completionCursor_ = 0;
    bool handingBack_ = false;  // inside the owner's OnBufferDone: Release leaves deleting to OnTimer
};
