// ITTS_DEBUG_HELPER: measures speech output for developers. It adds up the
// time spent in memory work and file input/output while a voice is set up,
// and logs checkpoints of a sentence with the distance to the next
// manoeuvre. Switched by "tts" "distance_logging" and "tts" "profiling";
// with both off it does nothing.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class SPEECH_REQUEST;

class ITTS_DEBUG_HELPER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Checkpoint indexes.
    enum : int32_t {
        CHECKPOINT_UNKNOWN = 0,
        CHECKPOINT_SPEECH_SCHEDULER_GOT_SENTENCE = 1,
        CHECKPOINT_TTS_MANAGER_GOT_SENTENCE = 2,
        CHECKPOINT_ENGINE_SAY_CALLED = 3,
        CHECKPOINT_VOXLARK_GOT_SENTENCE = 4,
        CHECKPOINT_PREREC_GOT_SENTENCE = 5,
        CHECKPOINT_ENGINE_GOT_SENTENCE = 6,
        CHECKPOINT_ENGINE_FIRST_DATA = 7,
        CHECKPOINT_ENGINE_LAST_DATA = 8,
    };

    virtual void SetGoalDistance(const SPEECH_REQUEST& request) = 0;
    virtual void ResetProfiling() = 0;
    virtual void BeginMemoryTime() = 0;
    virtual void EndMemoryTime() = 0;
    virtual void BeginFileTime() = 0;
    virtual void EndFileTime() = 0;
    virtual bool IsProfiling() = 0;
    virtual void LogProfiling(const char* label) = 0;
    // The request may be null.
    virtual void Checkpoint(int32_t index, const SPEECH_REQUEST* request) = 0;
};
