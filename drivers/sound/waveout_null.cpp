/*
 * Simulates playback with a ring of slots and one timer. PlayBuffer fills the slot at the write
 * cursor and notes its start tick and play time; OnTimer empties slots from the completion cursor
 * while their time is up, then arms the timer for what remains of the next one. Deletion after a
 * release happens in Release when the device is idle, otherwise at the end of OnTimer.
 */
#include "drivers/sound/waveout_null.h"

#include <algorithm>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "drivers/sound/iwaveout_device_creator.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_settings.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/worker_thread.h"
#include "platform/clock.h"

namespace {

class NULL_CREATOR : public SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR {
public:
    WAVEOUT_DEVICE_HANDLE CreateDevice(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread) override {
        return WAVEOUT_DEVICE_HANDLE(new WAVEOUT_NULL(owner, thread));
    }
};

class NULL_CREATOR_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new NULL_CREATOR(); }
    int IsAvailable() override { return 1; }
};

NULL_CREATOR_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR::NAME(),
                                 "WAVEOUT_DEVICE_CREATOR_NULL", 3);

uint32_t PlayTimeMs(const SOUND_BUFFER& buffer) {
    if (buffer.format == nullptr || buffer.format->Rate() <= 0 || buffer.frames <= 0) return 0;
    // Widened so that frames × 1000 cannot overflow; 1024 frames at 44100 Hz give 23 ms, rounded
    // down.
    return static_cast<uint32_t>(int64_t(buffer.frames) * 1000 / buffer.format->Rate());
}

}  // namespace

// At least one slot is made, because the cursors index the ring and are taken modulo its size.
WAVEOUT_NULL::WAVEOUT_NULL(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread)
    : WAVEOUT_DEVICE(owner, thread),
      slots_(size_t(std::max(1, sound_settings::SPEAKER_NUMBER_OF_BUFFERS.Read()))) {}

WAVEOUT_NULL::~WAVEOUT_NULL() { timer_.Reset(0); }

int32_t WAVEOUT_NULL::PlayBuffer(SOUND_BUFFER_OWNER& buffer) {
    if (slots_[writeCursor_].inUse) {
        LOG(sound2, 1, "WAVEOUT_NULL::PlayBuffer error because IsInUse is true");
        return -1;
    }
    SLOT& slot = slots_[writeCursor_];
    writeCursor_ = (writeCursor_ + 1) % slots_.size();
    slot.playTime = PlayTimeMs(*buffer);
    slot.start = static_cast<uint32_t>(KernelTickCount64());
    slot.buffer = std::move(buffer);
    slot.inUse = true;
    // A running timer is left alone: OnTimer arms it again for the buffers queued behind.
    if (timer_.IsEmpty()) ArmTimer(slot.playTime);
    if (slots_[writeCursor_].inUse) return 0;
    // With 4 slots, writing at 3 and completing at 1, the free slots are 3 and 0: (4 - 3 + 1) % 4
    // = 2.
    return static_cast<int32_t>((slots_.size() - writeCursor_ + completionCursor_) % slots_.size());
}

void WAVEOUT_NULL::QueueControl(SOUND_BUFFER_OWNER buffer) { ReleaseBuffer(std::move(buffer), WAVEOUT_NULL_CONTROL); }

bool WAVEOUT_NULL::HasFreeSlot() const { return !slots_[writeCursor_].inUse; }

bool WAVEOUT_NULL::IsPlaying() const { return slots_[completionCursor_].inUse; }

void WAVEOUT_NULL::Close() {}

void WAVEOUT_NULL::Release() {
    WAVEOUT_DEVICE::Release();
    // A release from within the owner's callback must not delete the object OnTimer is still
    // running in.
    if (!IsPlaying() && !handingBack_) delete this;
}

void WAVEOUT_NULL::ArmTimer(uint32_t period) {
    // Shut-down waits for the buffers this timer gives back: it outlives
    // CloseSignal, which disables the thread's other timers.
    TIMER_SPEC spec{std::max<uint32_t>(period, 1), TIMER_SPEC::KEEP_AFTER_CLOSE, nullptr};
    timer_ = thread_->AddTimer(NewCallback(this, &WAVEOUT_NULL::OnTimer), &spec, 0, nullptr);
}

void WAVEOUT_NULL::OnTimer(const TIMER_PAYLOAD*) {
    timer_.Reset(0);
    const uint32_t now = static_cast<uint32_t>(KernelTickCount64());
    while (slots_[completionCursor_].inUse) {
        SLOT& slot = slots_[completionCursor_];
        const int32_t remaining = platform::TickDiff(now, slot.start + slot.playTime);
        if (remaining > 0) {
            timer_.Reset(0);  // a buffer queued from the owner's call armed its own
            ArmTimer(uint32_t(remaining));
            break;
        }
        // The slot is freed and the cursor moved first, so the owner can queue a new buffer from
        // its callback, even with a single slot.
        slot.inUse = false;
        completionCursor_ = (completionCursor_ + 1) % slots_.size();
        handingBack_ = true;
        HandBack(std::move(slot.buffer), WAVEOUT_NULL_DONE_WHILE_CLOSING);
        handingBack_ = false;
    }
    // Must stay last: no member may be touched after the deletion.
    if (closing_ && !IsPlaying()) {
        Close();
        delete this;
    }
}
