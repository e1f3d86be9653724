// SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR: makes the speaker's wave-out
// device. "WAVEOUT_DEVICE_CREATOR_WIN32" (class 2) makes the device that
// plays through the platform's audio and is available when the machine
// has an audio device; "WAVEOUT_DEVICE_CREATOR_NULL" (class 3) makes the
// silent device that only keeps time.
#pragma once

#include "drivers/sound/waveout_device.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class WORKER_THREAD;

namespace SOUND_SYSTEM {

class IWAVEOUT_DEVICE_CREATOR : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A new device serving `owner` on `thread`.
    virtual WAVEOUT_DEVICE_HANDLE CreateDevice(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread) = 0;
};

}  // namespace SOUND_SYSTEM
