// WAVEOUT_WIN32: the wave-out device that plays through the platform's wave
// output (SDL2 audio). It keeps a ring of "speaker_number_of_buffers"
// header slots, opens the platform device on the first buffer, hands
// played buffers back on its thread when the driver signals the device
// event, and closes the platform device after "speaker_timeout" ms idle.
// The header points at the sound buffer's own samples: nothing is copied.
//
// Settings of section "sound": "device" (index, -1: by "device_name" among
// the devices 0 to 3, else 0), "device_format" (1: the extensible format
// record), "waveout_callback_method" ("event" or "function").
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "basic/handle_owner.h"
#include "drivers/sound/waveout_device.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/service_object.h"
#include "platform/wave_output.h"

class WAVEOUT_WIN32 : public WAVEOUT_DEVICE {
public:
    WAVEOUT_WIN32(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread);

    int32_t PlayBuffer(SOUND_BUFFER_OWNER& buffer) override;
    // Attaches the message to the slot written last that is still playing;
    // with none, releases it at once.
    void QueueControl(SOUND_BUFFER_OWNER buffer) override;
    bool HasFreeSlot() const override;
    bool IsPlaying() const override;
    void Close() override;
    void Release() override;

    // The method by which the driver reports played headers.
    enum CALLBACK_METHOD : int32_t { CALLBACK_BY_EVENT = 0, CALLBACK_BY_FUNCTION = 1 };

protected:
    ~WAVEOUT_WIN32() override;

private:
    class DONE_HANDLER;
    struct SLOT {
        SOUND_BUFFER_OWNER buffer;
        SOUND_BUFFER_LIST controls;  // released when the slot is done
        platform::WAVE_HEADER header{};
        bool inUse = false;
    };

    int32_t PlayBuffer(SOUND_BUFFER_OWNER& buffer, int32_t depth);
    // The platform format of the owner's device format; false while it has none.
    bool SelectFormat(platform::WAVE_FORMAT_EXTENSIBLE* format) const;
    void OpenDevice();
    void CloseDevice();
    void OnBuffersDone();
    void StartIdleTimer();
    void OnIdleTimer(const TIMER_PAYLOAD* payload);
    bool AllSlotsFree() const { return freeSlots_ == int32_t(slotCount_); }
    // Deletes the device when it is closing and nothing is in flight.
    bool DeleteIfDone();
    static void WaveOutProc(platform::HWAVEOUT stream, uint32_t message, uintptr_t instance, uintptr_t param1,
                            uintptr_t param2);

    CALLBACK_HOLDER wait_;
    CALLBACK_HOLDER idleTimer_;
    uint32_t deviceIndex_ = 0;
    int32_t formatChoice_ = 0;  // 1: extensible
    platform::HWAVEOUT handle_ = nullptr;
    int32_t callbackMethod_ = CALLBACK_BY_EVENT;
    size_t slotCount_;
    std::unique_ptr<SLOT[]> slots_;
    size_t writeCursor_ = 0;
    size_t completionCursor_ = 0;
    int32_t freeSlots_;
    uint32_t idleTimeout_;
    // Flipped by the debug function "waveout_error_toggle" from any thread.
    std::shared_ptr<std::atomic<bool>> simulatedError_;
    HANDLE_OWNER event_;
    bool handingBack_ = false;  // inside OnBuffersDone: Release leaves deleting to it
};

// The debug function "waveout_error_toggle" a device offers to
// IDEBUG_FUNCTIONS (Consume(0, name, function)): flips the device's
// simulated error, so that PlayBuffer fails, while the device exists.
class WAVEOUT_ERROR_TOGGLE : public SERVICE_OBJECT {
public:
    static constexpr const char16_t* NAME = u"waveout_error_toggle";
    explicit WAVEOUT_ERROR_TOGGLE(std::weak_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    void Invoke();

private:
    std::weak_ptr<std::atomic<bool>> flag_;
};
