// TTS_DEBUG_HELPER: the speech debugging service (ITTS_DEBUG_HELPER). It
// reads its two switches at phase Startup and finds the distance model
// "navigation.distance_to_maneuver" at phase UIReady. Logs on "vg".
#pragma once

#include <atomic>
#include <cstdint>

#include "basic/some_model.h"
#include "kvcore/interface/itts_debug_helper.h"

class TTS_DEBUG_HELPER : public ITTS_DEBUG_HELPER {
public:
    // Registers the Startup and UIReady callbacks; becomes the process's
    // instance.
    TTS_DEBUG_HELPER();
    ~TTS_DEBUG_HELPER() override;

    void SetGoalDistance(const SPEECH_REQUEST& request) override;
    void ResetProfiling() override;
    void BeginMemoryTime() override;
    void EndMemoryTime() override;
    void BeginFileTime() override;
    void EndFileTime() override;
    bool IsProfiling() override { return profiling_.load(); }
    void LogProfiling(const char* label) override;
    void Checkpoint(int32_t index, const SPEECH_REQUEST* request) override;

    // The checkpoint's name; indexes outside 0..8 give "Unknown".
    static const char* GetCheckpointName(int32_t index);

    void Init_Startup();
    void Init_UIReady();

private:
    typedef SOME_MODEL<int32_t, MODEL_KIND_INT> DISTANCE_MODEL;

    static uint32_t Ticks();

    std::atomic<int32_t> goalDistance_{0};
    std::atomic<bool> distanceLogging_{false};
    std::atomic<bool> profiling_{false};
    std::atomic<DISTANCE_MODEL*> distanceModel_{nullptr};
    std::atomic<uint32_t> memoryStart_{0};
    std::atomic<uint32_t> memoryTotal_{0};
    std::atomic<uint32_t> fileStart_{0};
    std::atomic<uint32_t> fileTotal_{0};
    std::atomic<uint32_t> lastCheckpoint_{0};
};

// The one instance while it exists, else null.
TTS_DEBUG_HELPER* GetTtsDebugHelper();

// Start-up hook of phase Startup: creates the service.
void CreateTtsDebugHelper(void* repository);
