// SILENCE_PLAYING_MUTING_DEVICE: mutes other audio by playing silence on the
// sound system's silence channel (sound type 5) for as long as the mute
// lasts. The silence is "silence_playing_muting_fill_value", or with
// "silence_playing_muting_debug_saw" the sawtooth 0, 8192, 16384, ...
// The muted state is reported at once, or after "pause_mp3_sooner"
// (below 10 it counts seconds, else milliseconds).
#pragma once

#include <cstdint>

#include "drivers/muting/muting_timer.h"
#include "kvcore/interface/iexternal_playback_manager.h"

namespace SOUND_SYSTEM {
class OVU_SOUND_GRAPH;
}

class SILENCE_PLAYING_MUTING_DEVICE : public MUTING_DEVICE {
public:
    // system: the sound system that plays the silence (borrowed; null: the
    // one the sound system's start-up hook keeps).
    explicit SILENCE_PLAYING_MUTING_DEVICE(SOUND_SYSTEM::OVU_SOUND_GRAPH* system = nullptr);
    ~SILENCE_PLAYING_MUTING_DEVICE() override;

    void Mute() override;
    void Unmute() override;

    uint32_t GetReportDelayMs() const { return reportDelayMs_; }

private:
    SOUND_SYSTEM::OVU_SOUND_GRAPH* System() const;
    void OnDelayTimer();

    SOUND_SYSTEM::OVU_SOUND_GRAPH* system_;
    uint16_t fillValue_ = 0;
    bool debugSaw_ = false;
    uint32_t reportDelayMs_ = 0;
    MUTING_TIMER timer_;
};
