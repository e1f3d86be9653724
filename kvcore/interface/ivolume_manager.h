// IVOLUME_MANAGER: decides how loud each named volume channel ("vmc_effect",
// "vmc_voice", ...) is at any moment and drives the sinks attached to the
// channel. The sound system attaches one sink per sound type.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IMODEL;

// What a volume channel drives: a sound type's volume and pause.
class VOLUME_SINK {
public:
    // volume: 0..255.
    virtual void SetVolume(uint16_t volume) = 0;
    virtual int32_t IsMuted() = 0;
    virtual void SetMuted(bool muted) = 0;

protected:
    ~VOLUME_SINK() = default;
};

class IVOLUME_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Appends the sink to the channel of that name (made when absent). No
    // volume changes until the next evaluation.
    virtual void AttachSink(const char* channel, VOLUME_SINK* sink) = 0;
    // Removes every entry of the sink from every channel.
    virtual void DetachSink(VOLUME_SINK* sink) = 0;
    // The user's mute and volume (0..255) settings of the channels that
    // have them ("vmc_effect", "vmc_voice", "vmc_alarmeffect", "vmc_ding",
    // once loaded at Startup), else null.
    virtual IMODEL* GetMutedModel(const char* channel) = 0;
    virtual IMODEL* GetVolumeModel(const char* channel) = 0;
};
