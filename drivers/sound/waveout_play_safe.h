// WAVEOUT_PLAY_SAFE: the device the speaker holds. It wraps the creator's
// device and a WAVEOUT_NULL of its own: while the wrapped device accepts
// buffers everything goes to it; when it refuses one, the wrapper fails
// over to the null device, so the graph keeps its timing and buffers keep
// coming back, and tries the wrapped device again after
// "speaker_retry_play" ms or as soon as the operating system reports sound
// available again (OS_SOUND_STATE_CHANGED_EVENT). Buffers accepted by
// either device come back through that device.
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/sound/waveout_device.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/timer_types.h"

class WAVEOUT_PLAY_SAFE : public WAVEOUT_DEVICE {
public:
    WAVEOUT_PLAY_SAFE(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread, WAVEOUT_DEVICE_HANDLE decorated);

    void SetFormat(const SOUND_CONFIGURATION& format) override;
    void Start() override;
    int32_t PlayBuffer(SOUND_BUFFER_OWNER& buffer) override;
    void QueueControl(SOUND_BUFFER_OWNER buffer) override;
    bool HasFreeSlot() const override;
    bool IsPlaying() const override;
    void Close() override;
    // Releases both devices (each goes when its buffers are back) and
    // deletes the wrapper at once.
    void Release() override;

    bool IsFailed() const { return failed_; }

protected:
    ~WAVEOUT_PLAY_SAFE() override;

private:
    void StartRetryTimer();
    void OnRetryTimer(const TIMER_PAYLOAD* payload);
    // Any thread: a change reaches the device's thread.
    void OnOsSoundStateChanged(const bool* available);
    void EndFailure();

    WAVEOUT_DEVICE_HANDLE decorated_;
    WAVEOUT_DEVICE_HANDLE fallback_;
    uint32_t retryPeriod_;
    CONNECTION_LIST subscriptions_;
    CALLBACK_HOLDER retryTimer_;
    bool failed_ = false;
    // Calls posted to the thread run only while the wrapper exists.
    std::shared_ptr<WAVEOUT_PLAY_SAFE*> self_;
};
