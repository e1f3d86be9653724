// WAVEOUT_BASED_MUTING_DEVICE: mutes other audio by holding the audio
// output: while muted it keeps a wave-output stream of its own open (22050
// Hz, mono, 16 bits) that loops 512 samples of "sound".
// "waveout_based_muting_fill_value" (or, with
// "waveout_based_muting_debug_saw", a sawtooth). With
// "sound"."pause_mp3_sooner" (below 10 seconds, else milliseconds) the
// state turns muted only after that delay. A stream that fails after it
// was opened is reset and closed at once.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/muting/muting_timer.h"
#include "kvcore/interface/iexternal_playback_manager.h"
#include "platform/wave_output.h"

class WAVEOUT_BASED_MUTING_DEVICE : public MUTING_DEVICE {
public:
    static constexpr uint32_t BUFFER_SAMPLES = 512;
    // The part of the buffer the stream loops.
    static constexpr uint32_t HEADER_BYTES = 512;

    WAVEOUT_BASED_MUTING_DEVICE();
    ~WAVEOUT_BASED_MUTING_DEVICE() override;

    void Mute() override;
    void Unmute() override;

    uint32_t GetPauseDelayMs() const { return pauseDelayMs_; }
    bool IsStreamOpen() const { return stream_ != nullptr; }

private:
    void OnMutingTimer();
    // Resets and closes the stream and frees the buffer.
    void CloseStream();

    uint32_t pauseDelayMs_ = 0;
    bool debugSaw_ = false;
    uint16_t fillValue_ = 0;
    MUTING_TIMER timer_;
    platform::HWAVEOUT stream_ = nullptr;
    platform::WAVE_HEADER header_ = {};
    std::vector<int16_t> samples_;
};
