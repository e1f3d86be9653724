// ISPEECH_SCHEDULER_II: the speech scheduler that a loadable module may
// register; this program provides none and treats a missing one as no
// speech. The regional settings hand it the current voice and run the
// voice test through it.
#pragma once

#include <cstdint>

#include "basic/variant.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class VOICE_PACKAGE;

class ISPEECH_SCHEDULER_II : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Takes the voice for the named channel; false refuses it.
    virtual bool UseVoice(const char* channel, VOICE_PACKAGE* voice) = 0;
    // A voice test begins, and ends.
    virtual void StartVoiceTest() = 0;
    virtual void EndVoiceTest() = 0;
    // Says the value as a sample with the voice (null: the scheduler's
    // choice); the flags are the scheduler's.
    virtual void SayTestSample(VOICE_PACKAGE* voice, const VARIANT& value, uint8_t flag1, uint8_t flag2) = 0;
    // Stops the sample.
    virtual void StopTestSample() = 0;
};
