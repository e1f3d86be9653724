/*
 * Plays sound buffers through a ring of header slots on a platform wave-out stream. PlayBuffer()
 * fills the slot at writeCursor_, the driver marks its header done and signals event_, and
 * OnBuffersDone() follows with completionCursor_, so buffers come back in the order they were
 * written. freeSlots_ counts the slots between the two and tells when the stream is idle. Closing
 * takes two steps while buffers are in flight: CloseDevice() first resets the stream, and a later
 * call closes it once every slot is free.
 */
#include "drivers/sound/waveout_win32.h"

#include <algorithm>
#include <cstring>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/wait_reactor.h"
#include "drivers/sound/iwaveout_device_creator.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_settings.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/idebug_functions.h"
#include "kvcore/interface/service_ref.h"
#include "platform/event.h"

namespace {

constexpr uint32_t NAMED_DEVICES = 4;  // devices 0 to 3 are searched for "device_name"

class WIN32_CREATOR : public SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR {
public:
    WAVEOUT_DEVICE_HANDLE CreateDevice(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread) override {
        return WAVEOUT_DEVICE_HANDLE(new WAVEOUT_WIN32(owner, thread));
    }
};

// Available only where the platform has a real audio device; elsewhere the
// null device's creator is chosen.
class WIN32_CREATOR_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new WIN32_CREATOR(); }
    int IsAvailable() override { return platform::HasAudioDevice() ? 1 : 0; }
};

WIN32_CREATOR_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR::NAME(),
                                 "WAVEOUT_DEVICE_CREATOR_WIN32", 2);

// Keeps the low 32 bits of the handle, which is enough for the log lines that use it.
uint32_t HandleWord(platform::HWAVEOUT handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

// Devices that cannot be queried are skipped, and a name that matches none gives device 0, the
// same as an empty name setting.
uint32_t FindNamedDevice(const WSTRING& name) {
    for (uint32_t index = 0; index < NAMED_DEVICES; ++index) {
        platform::WAVE_OUT_CAPS caps;
        if (platform::waveOutGetDevCaps(index, &caps, sizeof(caps)) != platform::MMSYSERR_NOERROR) continue;
        // Ends the name within the array before it is compared, so a configured name of more than
        // 31 characters cannot match.
        caps.productName[31] = 0;
        if (name.Compare(caps.productName) == 0) return index;
    }
    return 0;
}

}  // namespace

// Carries the signal of event_ to OnBuffersDone(); it holds a plain pointer, so the wait has to
// end before the device does.
class WAVEOUT_WIN32::DONE_HANDLER : public WAIT_HANDLER {
public:
    explicit DONE_HANDLER(WAVEOUT_WIN32* device) : device_(device) {}
    void OnSignalled() override { device_->OnBuffersDone(); }

private:
    WAVEOUT_WIN32* device_;
};

// The flag is held weakly, so a toggle that outlives its device does nothing.
void WAVEOUT_ERROR_TOGGLE::Invoke() {
    if (std::shared_ptr<std::atomic<bool>> flag = flag_.lock()) flag->store(!flag->load());
}

// At least one slot is made whatever the setting says, because the cursors are taken modulo
// slotCount_.
WAVEOUT_WIN32::WAVEOUT_WIN32(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread)
    : WAVEOUT_DEVICE(owner, thread),
      slotCount_(size_t(std::max(1, sound_settings::SPEAKER_NUMBER_OF_BUFFERS.Read()))),
      slots_(new SLOT[slotCount_]),
      freeSlots_(int32_t(slotCount_)),
      idleTimeout_(0),
      simulatedError_(std::make_shared<std::atomic<bool>>(false)),
      event_(platform::CreateEvent(false, false)) {
    wait_ = thread_->AddWaitHandler(new DONE_HANDLER(this), event_.get(), 0, nullptr);

    formatChoice_ = sound_settings::DEVICE_FORMAT.Read();
    const int32_t device = sound_settings::DEVICE_INDEX.Read();
    if (device == -1) {
        const WSTRING name = sound_settings::DEVICE_NAME.Read();
        deviceIndex_ = name.IsEmpty() ? 0 : FindNamedDevice(name);
    } else {
        deviceIndex_ = uint32_t(device);
    }
    LOG(sound2, 3, "WAVEOUT_WIN32::WAVEOUT_WIN32 mDeviceID = %d", int32_t(deviceIndex_));

    idleTimeout_ = uint32_t(std::max(0, sound_settings::SPEAKER_TIMEOUT.Read()));

    const WSTRING method = sound_settings::WAVEOUT_CALLBACK_METHOD.Read();
    // Any text but "function", compared without case, selects events; the message below is logged
    // unless the text is exactly "event".
    if (method.CompareNoCase(u"function") == 0) {
        callbackMethod_ = CALLBACK_BY_FUNCTION;
        LOG(sound2, 3, "waveout device will use callback functions");
    } else {
        callbackMethod_ = CALLBACK_BY_EVENT;
        LOG(sound2, 3, "waveout device is use callback events");
        if (method.Compare(u"event") != 0) {
            LOG(sound2, 1, "Invalid value for sound/waveout_callback_method: \"%S\"", method.GetText());
        }
    }

    SERVICE_REF<IDEBUG_FUNCTIONS> debug;
    if (debug.Acquire()) {
        debug->Consume(0, reinterpret_cast<intptr_t>(WAVEOUT_ERROR_TOGGLE::NAME),
                       new WAVEOUT_ERROR_TOGGLE(simulatedError_));
    }
}

WAVEOUT_WIN32::~WAVEOUT_WIN32() {
    // The timer and the wait go first, since both call into this object. The reset then takes
    // queued headers from the driver, because a wave-out stream refuses to close while it still
    // holds some.
    idleTimer_.Reset(0);
    wait_.Reset(0);
    if (handle_ != nullptr) {
        platform::waveOutReset(handle_);
        platform::waveOutClose(handle_);
    }
}

int32_t WAVEOUT_WIN32::PlayBuffer(SOUND_BUFFER_OWNER& buffer) { return PlayBuffer(buffer, 0); }

// Returns the number of slots left free, or -1 on failure. With 4 slots the first buffer returns 3
// and the fourth returns 0, so 0 means accepted with the ring now full. On -1 the buffer is still
// the caller's, which WAVEOUT_PLAY_SAFE needs in order to pass it on. depth is 1 only in the
// single repeat after an invalid handle.
int32_t WAVEOUT_WIN32::PlayBuffer(SOUND_BUFFER_OWNER& buffer, int32_t depth) {
    if (simulatedError_->load()) {
        LOG(sound2, 1, "WAVEOUT_WIN32::PlayBuffer Simulating an error!");
        return -1;
    }
    if (handle_ == nullptr) OpenDevice();
    if (handle_ == nullptr) return -1;
    SLOT& slot = slots_[writeCursor_];
    // Slots are used in ring order, so a busy slot at the write cursor means that the whole ring
    // is in flight.
    if (slot.inUse) {
        LOG(sound2, 1, "WAVEOUT_WIN32::PlayBuffer error because IsInUse is true");
        return -1;
    }
    // Starts from a blank header so that the done flag of the slot's previous round is not carried
    // over.
    slot.header = platform::WAVE_HEADER{};
    slot.header.data = buffer->data;
    slot.header.bufferLength = uint32_t(buffer->size);
    slot.header.loops = 1;
    // The idle timer can be pending only while nothing is in flight; it must not close the stream
    // under the buffer about to be written.
    if (AllSlotsFree()) idleTimer_.Reset(0);

    const uint32_t prepared = platform::waveOutPrepareHeader(handle_, &slot.header, sizeof(slot.header));
    if (prepared == platform::MMSYSERR_INVALHANDLE) {
        LOG(sound2, 1, "WAVEOUT_WIN32::PlayBuffer waveOutPrepareHeader failed with MMSYSERR_INVALHANDLE");
        // One reopening is tried per call: a second invalid handle is reported as a failure
        // instead of recursing again.
        if (depth == 1) return -1;
        // Give the stream the driver disowns back, with what it still holds,
        // before opening a new one.
        platform::waveOutReset(handle_);
        platform::waveOutClose(handle_);
        handle_ = nullptr;
        return PlayBuffer(buffer, depth + 1);
    }
    if (prepared != platform::MMSYSERR_NOERROR) {
        LOG(sound2, 1, "WAVEOUT_WIN32::PlayBuffer waveOutPrepareHeader failed with %d", int32_t(prepared));
        return -1;
    }
    const uint32_t written = platform::waveOutWrite(handle_, &slot.header, sizeof(slot.header));
    if (written != platform::MMSYSERR_NOERROR) {
        LOG(sound2, 1, "WAVEOUT_WIN32::PlayBuffer waveOutWrite failed with %d", int32_t(written));
        // The header was prepared but not queued, so it is unprepared here; OnBuffersDone() will
        // not see this slot, as inUse is still false.
        platform::waveOutUnprepareHeader(handle_, &slot.header, sizeof(slot.header));
        return -1;
    }
    // Ownership moves only after the driver has accepted the header. From here the slot keeps the
    // samples alive, as the header points straight at them.
    slot.buffer = std::move(buffer);
    slot.inUse = true;
    --freeSlots_;
    writeCursor_ = (writeCursor_ + 1) % slotCount_;
    return freeSlots_;
}

// Searches backwards from the slot before the write cursor, so the message follows the newest
// sound still in flight. With 4 slots and the cursor at 1 the order is 0, 3, 2 and finally 1. With
// a single slot the loop ends at once and only the last test counts.
void WAVEOUT_WIN32::QueueControl(SOUND_BUFFER_OWNER buffer) {
    size_t index = writeCursor_;
    for (;;) {
        // Adding slotCount_ before subtracting 1 keeps the unsigned index from wrapping below zero
        // when it is 0.
        index = (index + slotCount_ - 1) % slotCount_;
        if (index == writeCursor_) break;
        if (slots_[index].inUse) {
            slots_[index].controls.Append(buffer);
            return;
        }
    }
    // The slot at the write cursor, reached last, is the oldest one.
    if (slots_[writeCursor_].inUse) {
        slots_[writeCursor_].controls.Append(buffer);
        return;
    }
    ReleaseBuffer(std::move(buffer), WAVEOUT_CONTROL_NOTHING_IN_FLIGHT);
}

bool WAVEOUT_WIN32::HasFreeSlot() const { return freeSlots_ > 0; }

// The completion cursor stands at the oldest slot in flight, so if that one is free, all are.
bool WAVEOUT_WIN32::IsPlaying() const { return slots_[completionCursor_].inUse; }

void WAVEOUT_WIN32::Close() { CloseDevice(); }

void WAVEOUT_WIN32::Release() {
    WAVEOUT_DEVICE::Release();
    CloseDevice();
    // A handle that is still open means buffers are in flight, and OnBuffersDone() deletes the
    // device after the last one. The same holds when Release() is reached from inside its loop,
    // which still uses the members.
    if (handle_ == nullptr && !handingBack_) DeleteIfDone();
}

// After true the object is gone, so callers must not touch a member afterwards; both call it as
// their last statement.
bool WAVEOUT_WIN32::DeleteIfDone() {
    if (!closing_ || !AllSlotsFree()) return false;
    CloseDevice();
    delete this;
    return true;
}

bool WAVEOUT_WIN32::SelectFormat(platform::WAVE_FORMAT_EXTENSIBLE* record) const {
    const SOUND_FORMAT* format = owner_ != nullptr ? owner_->GetDeviceFormat() : nullptr;
    if (format == nullptr) return false;
    platform::WAVE_FORMAT& wave = record->format;
    wave.channels = format->Channels();
    wave.samplesPerSec = uint32_t(format->Rate());
    wave.bitsPerSample = format->BitsPerSample();
    // Bytes per frame: 16 bits and 2 channels give 4, and at 44100 frames per second the next line
    // gives 176400 bytes per second.
    wave.blockAlign = uint16_t(wave.bitsPerSample / 8 * wave.channels);
    wave.avgBytesPerSec = wave.blockAlign * wave.samplesPerSec;
    if (formatChoice_ == 1) {
        LOG(sound2, 3, "WAVEOUT_WIN32::OpenDevice() - WAVE_FORMAT_EXTENSIBLE selected");
        wave.formatTag = platform::WAVE_FORMAT_EXTENSIBLE_TAG;
        wave.extraSize = platform::WAVE_FORMAT_EXTENSIBLE_EXTRA;
    } else {
        LOG(sound2, 3, "WAVEOUT_WIN32::OpenDevice() - WAVE_FORMAT_PCM selected");
        wave.formatTag = platform::WAVE_FORMAT_PCM;
        wave.extraSize = 0;
    }
    return true;
}

void WAVEOUT_WIN32::OpenDevice() {
    platform::WAVE_FORMAT_EXTENSIBLE format{};
    SelectFormat(&format);
    uint32_t result = platform::MMSYSERR_ERROR;
    if (callbackMethod_ == CALLBACK_BY_EVENT) {
        result = platform::waveOutOpen(&handle_, deviceIndex_, &format.format,
                                       reinterpret_cast<uintptr_t>(event_.get()), 0, platform::CALLBACK_EVENT);
    } else if (callbackMethod_ == CALLBACK_BY_FUNCTION) {
        // The event travels as the instance value, so WaveOutProc() can signal it and both
        // callback methods end in the same wait handler.
        result = platform::waveOutOpen(&handle_, deviceIndex_, &format.format,
                                       reinterpret_cast<uintptr_t>(&WAVEOUT_WIN32::WaveOutProc),
                                       reinterpret_cast<uintptr_t>(event_.get()), platform::CALLBACK_FUNCTION);
    }
    if (result != platform::MMSYSERR_NOERROR) {
        LOG(sound2, 1, "WAVEOUT_WIN32 OpenDevice failed with %d", int32_t(result));
        // PlayBuffer() judges the opening by this pointer alone, so it has to be null after a
        // failure.
        handle_ = nullptr;
        return;
    }
    LOG(sound2, 3, "WAVEOUT_WIN32::OpenDevice handle=%08x", HandleWord(handle_));
}

// The driver's thread: only wakes the device's thread. The instance is the
// device event, which lives as long as the open stream.
void WAVEOUT_WIN32::WaveOutProc(platform::HWAVEOUT, uint32_t, uintptr_t instance, uintptr_t, uintptr_t) {
    platform::SetEvent(reinterpret_cast<platform::HANDLE>(instance));
}

void WAVEOUT_WIN32::OnBuffersDone() {
    handingBack_ = true;
    // Several headers may finish before the thread wakes, and their signals merge into one, so the
    // loop takes every finished slot in order and stops at the first one still playing.
    while (slots_[completionCursor_].inUse && (slots_[completionCursor_].header.flags & platform::WHDR_DONE) != 0) {
        SLOT& slot = slots_[completionCursor_];
        completionCursor_ = (completionCursor_ + 1) % slotCount_;
        if (handle_ != nullptr) platform::waveOutUnprepareHeader(handle_, &slot.header, sizeof(slot.header));
        // The slot is free, counted and passed by the cursor before anything is handed back, so a
        // PlayBuffer() call made during the hand-back finds consistent state.
        slot.inUse = false;
        ++freeSlots_;
        // Messages attached to the slot go back before its sound buffer.
        slot.controls.ReleaseAll(WAVEOUT_CONTROL_AFTER_SLOT);
        HandBack(std::move(slot.buffer), WAVEOUT_DONE_WHILE_CLOSING);
        if (AllSlotsFree()) {
            if (!closing_) StartIdleTimer();
            break;
        }
    }
    handingBack_ = false;
    // Comes last because it may delete this object, and after handingBack_ is cleared because the
    // loop no longer needs the members.
    DeleteIfDone();
}

void WAVEOUT_WIN32::StartIdleTimer() {
    idleTimer_.Reset(0);
    // A timeout setting of 0 or less ends up as 1 ms, so the stream is still closed by the timer
    // and not inside the hand-back loop.
    TIMER_SPEC spec{std::max<uint32_t>(idleTimeout_, 1), 0, nullptr};
    idleTimer_ = thread_->AddTimer(NewCallback(this, &WAVEOUT_WIN32::OnIdleTimer), &spec, 0, nullptr);
}

void WAVEOUT_WIN32::OnIdleTimer(const TIMER_PAYLOAD*) {
    idleTimer_.Reset(0);
    Close();
}

// With buffers in flight the stream stays open after the reset, because OnBuffersDone() still has
// to unprepare their headers on it. The reset marks them done, and once all are back the idle
// timer or DeleteIfDone() calls here again to close.
void WAVEOUT_WIN32::CloseDevice() {
    idleTimer_.Reset(0);
    if (handle_ != nullptr) {
        if (AllSlotsFree()) {
            platform::waveOutClose(handle_);
            handle_ = nullptr;
        } else {
            platform::waveOutReset(handle_);
        }
    }
    LOG(sound2, 3, "WAVEOUT_WIN32::CloseDevice handle=%08x", HandleWord(handle_));
}
