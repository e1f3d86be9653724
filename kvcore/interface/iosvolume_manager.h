// IOSVOLUME_MANAGER: the operating system's own output volume, kept in line
// with the program's master volume by the sound system. Other parts tell it
// of phone calls and may force a volume. Volumes are 0..255.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IOSVOLUME_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Mutes or unmutes the master volume (and says so).
    virtual void SetMuted(bool muted) = 0;
    // The master mute (1 muted) the program keeps.
    virtual int32_t IsMuted() = 0;
    // Sets the master volume and applies it unless muted.
    virtual void SetVolume(int32_t volume) = 0;
    // The master volume the program keeps.
    virtual int32_t GetVolume() = 0;
    virtual int32_t GetMaxVolume() = 0;
    // A level added to the volume when it is applied (0 and above).
    virtual void SetAmplification(int32_t amplification) = 0;
    virtual int32_t GetAmplification() = 0;
    // Keeps the operating system's volumes until RestoreSystemVolume.
    virtual void SaveSystemVolume() = 0;
    virtual void RestoreSystemVolume() = 0;
    // A phone call started (1) or ended (0).
    virtual void InCallPhoneStateOn(int32_t state) = 0;
    virtual IOSVOLUME_MANAGER* Self() = 0;
    // Takes the operating system's volume as the master volume.
    virtual void SyncFromSystem() = 0;
    // Applies the master mute as it stands.
    virtual void ApplyMute() = 0;
    // The wave-out volume word of a volume.
    virtual uint32_t ToWaveVolume(int32_t volume) = 0;
    virtual int32_t GetSystemVolume() = 0;
    // Writes a volume to the operating system, whatever the mute.
    virtual void ApplySystemVolume(int32_t volume) = 0;
};
