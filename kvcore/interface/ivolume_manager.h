// IVOLUME_MANAGER: how loud each group of sounds ("vmc_effect",
// "vmc_voice", "vmc_phone", ...) plays. The manager drives the volume
// sinks attached to a channel: the most significant active channel plays
// at its own volume, the others are lowered or paused by its rules.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IMODEL;

// What a channel drives: a sound type's gain (0..255) and pause.
class VOLUME_SINK {
public:
    virtual ~VOLUME_SINK() = default;
    virtual void SetVolume(int32_t volume) = 0;
    virtual bool IsPaused() = 0;
    virtual void SetPaused(bool paused) = 0;
};

class IVOLUME_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Appends the sink (not owned; detach it before it goes) to the
    // channel, made when missing. No volume changes until the next
    // evaluation.
    virtual void AttachSink(const char* channel, VOLUME_SINK* sink) = 0;
    // Removes the sink from every channel.
    virtual void DetachSink(VOLUME_SINK* sink) = 0;
    // The user's settings of the channels that have them, else null.
    virtual IMODEL* GetMutedModel(const char* channel) = 0;
    virtual IMODEL* GetVolumeModel(const char* channel) = 0;
};
