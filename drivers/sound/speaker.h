// SPEAKER ("speaker"): the last node of the sound graph. It moves mixed
// buffers from its input (the logger tap after the mixer) to its wave-out
// device as fast as the device takes them, and never polls: while the
// device has room and no queue holds audio it waits on the activity
// event; while audio flows it is driven by the device's finished buffers.
// With a keep-alive count above 0 it keeps the device full of silence
// instead of letting it idle (and close). After a resume from suspend it
// closes the device, so the next buffer opens the driver afresh.
//
// Everything runs on the "soundsystem" thread: the wait handler, the
// device's completions, the timers and the posted close. A resume
// announced on another thread only posts the close there.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "drivers/sound/sound_graph_parts.h"
#include "drivers/sound/sound_node.h"
#include "drivers/sound/waveout_device.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/callback_holder.h"

class AUDIO_ACTIVITY;
class SOUND_BUFFER_POOL;
class SOUND_FORMAT;
class WORKER_THREAD;
struct EMPTY_EVENT_PAYLOAD;
struct SOUND_CONFIGURATION;
struct TIMER_PAYLOAD;

class SPEAKER : public SOUND_NODE, public WAVEOUT_DEVICE_OWNER {
public:
    // Release code of a buffer the device refused.
    static constexpr int32_t RELEASE_REFUSED = 1031;
    // Release code of a buffer the device has played.
    static constexpr int32_t RELEASE_PLAYED = 32;

    // Where the wall-clock seconds since 1970 come from; tests install
    // their own. Null restores the system's clock.
    typedef int64_t (*WALL_CLOCK)();
    static void SetWallClock(WALL_CLOCK clock);

    // parts: the pool silence buffers come from and the "soundsystem"
    // thread (null: Init takes it from the thread server); activity: the
    // sound system's record of the queues with audio. All borrowed,
    // outliving the speaker.
    SPEAKER(const SOUND_GRAPH_PARTS& parts, AUDIO_ACTIVITY* activity);
    // Releases the device (it deletes itself once its buffers are back)
    // and drops the wait, the timer and the event listener.
    ~SPEAKER() override;

    // Takes the "soundsystem" thread from the thread server when it has
    // none, reads
    // "keep_alive_speaker" and "speaker_resume_sec" (timer or resume
    // listener), and makes the device: a fail-safe device around the one
    // of SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR, given the format
    // configuration. False without a thread or a creator.
    bool Init(const SOUND_CONFIGURATION& configuration);
    // The format of the device's buffers, given by the sound system.
    void SetDeviceFormat(const SOUND_FORMAT* format) { deviceFormat_ = format; }

    void Start() override;
    void Stop() override;
    // Pulls until a data buffer or nothing comes: control messages go to
    // the device's QueueControl on the way.
    int32_t Pull(SOUND_BUFFER_OWNER* out, int32_t output) override;
    int32_t GetInputCount() const override { return 1; }
    int32_t GetOutputCount() const override { return 0; }

    // The device's finished buffers.
    void OnBufferDone(SOUND_BUFFER_OWNER buffer) override;
    const SOUND_FORMAT* GetDeviceFormat() const override { return deviceFormat_; }

    void AddKeepAlive();
    void ReleaseKeepAlive();

    // Buffers of audio at the device (silence is not counted).
    int32_t GetBuffersAtDevice() const { return buffersAtDevice_; }
    int32_t GetBuffersHanded() const { return buffersHanded_; }
    bool IsWaiting() const { return !wait_.IsEmpty(); }
    bool IsStarted() const { return started_; }
    WAVEOUT_DEVICE* GetDevice() const { return device_.get(); }

private:
    class PUMP_HANDLER;

    // Hands the device what the input has: 1 to go on waiting for the
    // activity event, 0 when the device is full or refused a buffer.
    int32_t Pump();
    void PlaySilence();
    void RegisterWait();
    void CancelWait();
    void OnPowerResumeTimer(const TIMER_PAYLOAD* payload);
    void OnPowerResume(const EMPTY_EVENT_PAYLOAD* payload);
    void CloseWaveoutDevice();

    WAVEOUT_DEVICE_HANDLE device_;
    SOUND_BUFFER_POOL* pool_;
    AUDIO_ACTIVITY* activity_;
    WORKER_THREAD* thread_ = nullptr;
    CALLBACK_HOLDER wait_;
    CONNECTION_LIST subscriptions_;
    // Cleared by the destructor, so a close posted by a resume elsewhere
    // finds the speaker gone.
    std::shared_ptr<std::atomic<SPEAKER*>> self_;
    int64_t lastResumeCheck_;
    int32_t resumeThreshold_ = 0;
    bool inBufferDone_ = false;
    uint32_t keepAlive_ = 0;
    bool started_ = false;
    int32_t buffersAtDevice_ = 0;
    int32_t buffersHanded_ = 0;
    const SOUND_FORMAT* deviceFormat_ = nullptr;
};
