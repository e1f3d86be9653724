// IOSVOLUME_MANAGER: the operating system's own output volume, kept in line
// with the program's master volume by the sound system. Other parts tell it
// of phone calls and may force a volume.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IOSVOLUME_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A phone call started (1) or ended (0).
    virtual void InCallPhoneStateOn(int32_t state) = 0;
    // Sets the operating system's volume (0..255).
    virtual void SetVolume(int32_t volume) = 0;
    // The master mute (1 muted) and volume (0..255) the program keeps.
    virtual int32_t IsMuted() = 0;
    virtual int32_t GetVolume() = 0;
};
