// Sources that make their audio instead of reading a file: silence (or a
// test sawtooth) in the device format, a tone of one sine period per
// buffer, and the speech source whose buffers a speech engine renders.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "drivers/sound/sound_source.h"

class SOUND_FORMAT;

// Device-format buffers of the fill value, or of the sawtooth 0, 8192,
// 16384, ... wrapping in 16 bits. Never ends by itself.
class SILENCE_SOURCE : public SOUND_SOURCE {
public:
    SILENCE_SOURCE(const SOUND_GRAPH_PARTS& parts, const SOUND_FORMAT* deviceFormat, int16_t fillValue,
                   bool sawtooth);
    int32_t Produce() override;

private:
    const SOUND_FORMAT* deviceFormat_;
    int16_t fillValue_;
    bool sawtooth_;
};

// A sine at 22050 Hz, mono 16 bits: a table of one period of 22050 ÷
// frequency samples, one period per buffer, continuing across buffers.
// Ends when the stop flag is set; a period of 0 samples (frequency 0 or
// above 22050 Hz) ends at once.
class TONE_SOURCE : public SOUND_SOURCE {
public:
    static constexpr int32_t TONE_RATE = 22050;

    // amplitude: 0 to 1. noTable: the table stays zero.
    TONE_SOURCE(const SOUND_GRAPH_PARTS& parts, bool noTable, float amplitude, uint32_t frequency);
    int32_t Produce() override;

    // From any thread.
    void SetStopFlag() { stop_.store(true); }
    const std::vector<int16_t>& GetTable() const { return table_; }
    const SOUND_FORMAT* GetToneFormat() const { return format_; }

private:
    std::atomic<bool> stop_{false};
    std::vector<int16_t> table_;
    size_t readPosition_ = 0;  // bytes into the table
    const SOUND_FORMAT* format_;
};

// The speech bridge's source: no production of its own. The bridge moves
// its buffers through Emit and calls Finish when the speech has ended; the
// event object signals the bridge's event, so the channel's queue throttles
// the engine directly.
class SPEECH_SOURCE : public SOUND_SOURCE {
public:
    // bridgeEvent: a manual-reset event of the bridge's (borrowed).
    SPEECH_SOURCE(const SOUND_GRAPH_PARTS& parts, platform::HANDLE bridgeEvent);
    // Clears finished; nothing is registered.
    void Start() override;
    void Resume() override {}
};
