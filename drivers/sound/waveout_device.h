// WAVEOUT_DEVICE: where the speaker's mixed buffers are played. A device
// accepts filled data buffers, plays them in order and hands each one back
// to its owner when it has been played; control messages queued between
// them are released once the audio before them has played.
//
// A device is used and released on its thread (the "soundsystem" thread);
// it has no lock of its own. It is given up with Release, never deleted
// from outside: Release closes it, and it deletes itself as soon as no
// buffer is in flight. While any device exists it holds the program
// director before the phase NoMoreInput, so that shut-down waits for its
// buffers.
//
// A released device that still plays depends on its thread to come back.
// Whoever owns the buffers' pool gives up, before the pool goes, what its
// thread's released devices still hold (AbandonReleased): the teardown of
// a graph that never saw an orderly shut-down leaves nothing behind.
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/sound/sound_buffer.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/service_ref.h"

class SOUND_FORMAT;
class WORKER_THREAD;
struct SOUND_CONFIGURATION;

// Release codes of the buffers a device gives back itself.
enum WAVEOUT_RELEASE_CODE : int32_t {
    WAVEOUT_CONTROL_NOTHING_IN_FLIGHT = 1020,
    WAVEOUT_CONTROL_AFTER_SLOT = 1021,
    WAVEOUT_DONE_WHILE_CLOSING = 1022,       // the real device
    WAVEOUT_NULL_DONE_WHILE_CLOSING = 1030,  // the silent device
    WAVEOUT_NULL_CONTROL = 1040,
    WAVEOUT_FAILED_CONTROL = 1041,  // the fail-safe device while failed
};

// What a device serves: it receives the played buffers and knows the
// format the device plays.
class WAVEOUT_DEVICE_OWNER {
public:
    // A played buffer, on the device's thread.
    virtual void OnBufferDone(SOUND_BUFFER_OWNER buffer) = 0;
    // The device format; null while the sound system has given none.
    virtual const SOUND_FORMAT* GetDeviceFormat() const = 0;

protected:
    ~WAVEOUT_DEVICE_OWNER() = default;
};

class WAVEOUT_DEVICE {
public:
    // Takes the director's NoMoreInput lock (nothing without a director),
    // keeping the director until the lock is given back.
    WAVEOUT_DEVICE(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread);
    WAVEOUT_DEVICE(const WAVEOUT_DEVICE&) = delete;
    WAVEOUT_DEVICE& operator=(const WAVEOUT_DEVICE&) = delete;

    // The device format configuration; nothing unless a device forwards it.
    virtual void SetFormat(const SOUND_CONFIGURATION& format);
    // Prepares for playing; nothing by default.
    virtual void Start();
    // Queues a data buffer. Answers the free slots left (0: full) and takes
    // the buffer, or -1 and leaves it with the caller.
    virtual int32_t PlayBuffer(SOUND_BUFFER_OWNER& buffer) = 0;
    // Takes a control message and releases it once the audio queued before
    // it has played.
    virtual void QueueControl(SOUND_BUFFER_OWNER buffer) = 0;
    virtual bool HasFreeSlot() const = 0;
    // True while a buffer is in flight.
    virtual bool IsPlaying() const = 0;
    // Gives the platform's device up.
    virtual void Close() = 0;
    // Sets the closing flag; the devices then close and delete themselves
    // when no buffer is in flight. The caller never uses the device again.
    // Until the device is deleted it is counted among its thread's
    // released devices.
    virtual void Release();

    // Deletes every released device of `thread` at once; what they still
    // had in flight is released with them. On `thread`, or while it serves
    // no timers and waits any more.
    static void AbandonReleased(const WORKER_THREAD* thread);
    // Released devices of `thread` that are not deleted yet.
    static int32_t CountReleased(const WORKER_THREAD* thread);

    bool IsClosing() const { return closing_; }

protected:
    // Gives the director's lock back. A device deleted with buffers in
    // flight releases them with its slots (tag 0).
    virtual ~WAVEOUT_DEVICE();

    // A played buffer goes to the owner, or is released with `closingCode`
    // while closing.
    void HandBack(SOUND_BUFFER_OWNER buffer, int32_t closingCode);

    WAVEOUT_DEVICE_OWNER* const owner_;
    WORKER_THREAD* const thread_;
    bool closing_ = false;

private:
    SERVICE_REF<IPROGRAM_DIRECTOR> director_;
    CALLBACK_HOLDER phaseLock_;
};

// Owning handle of a device: dropping it calls Release.
struct WAVEOUT_DEVICE_RELEASE {
    void operator()(WAVEOUT_DEVICE* device) const {
        if (device != nullptr) device->Release();
    }
};
using WAVEOUT_DEVICE_HANDLE = std::unique_ptr<WAVEOUT_DEVICE, WAVEOUT_DEVICE_RELEASE>;
