// OVU_SOUND_GRAPH: the sound system, the service behind
// SOUND_SYSTEM::IOVU_SOUND_GRAPH ("OVU_SOUND_GRAPH"). It owns the whole
// sound output: eight channels in six sound types, the mixer, the
// "wav_file_logger" tap, the speaker and the two dynamic compressors,
// built on the "soundsystem" thread at Startup and torn down at
// CloseSignal. The graph lock is that thread's parking (THREAD_PAUSE_GUARD).
#pragma once

#include <cstdint>

#include "drivers/sound/compressor_switch.h"
#include "kvcore/interface/iovu_sound_graph.h"

namespace SOUND_SYSTEM {

class OVU_SOUND_GRAPH : public IOVU_SOUND_GRAPH {
public:
    OVU_SOUND_GRAPH();
    ~OVU_SOUND_GRAPH() override;

    // IOVU_SOUND_GRAPH
    SOUND_BRIDGE* CreateBridge(ITTS_CONTROLLER* controller) override;
    bool Play(int32_t queue, int32_t kind, FILE_STREAM* stream, uint32_t flags, SOUND_DONE_CALLBACK* done) override;
    void Stop(int32_t queue) override;
    void StopQueue(SOUND_QUEUE* queue, int32_t flags, int32_t reason) override;
    void SetCompressorSettings(int32_t index, const DYNAMIC_COMPRESSOR_SETTINGS& settings) override;
    void SetCompressorEnabled(int32_t index, bool enabled) override;

    // Disables each compressor, gives it its settings and switches it by
    // the four-bit index (COMPRESSOR_SWITCH::Apply); nothing while the
    // sound system does not work.
    void ApplyCompressors();
    const COMPRESSOR_SWITCH& Compressors() const { return compressors_; }

    // Working flag and started flag both set.
    bool IsRunning() const { return working_ && started_; }

private:
    COMPRESSOR_SWITCH compressors_;
    bool working_ = false;
    bool started_ = false;
};

// The sound system the start-up hook keeps, or null.
OVU_SOUND_GRAPH* GetSoundSystem();

}  // namespace SOUND_SYSTEM
