/*
 * Fills pool buffers with computed 16-bit samples and emits them at output 0, one buffer per
 * Produce call. SILENCE_SOURCE starts each buffer afresh, while TONE_SOURCE computes its table
 * once in the constructor and carries its read position from one buffer to the next. SPEECH_SOURCE
 * computes nothing and only passes the bridge's event on to the base class.
 */
#include "drivers/sound/generated_sources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_format_registry.h"
#include "platform/event.h"

namespace {

constexpr int16_t SAW_STEP = 8192;
constexpr double PI = 3.14159265358979323846;

// The bridge's event, signalled and unsignalled by the channel's queue.
class BORROWED_EVENT_OBJECT : public SOUND_EVENT_OBJECT {
public:
    // The handle stays the property of the bridge and is not closed here; with a null handle Set
    // and Reset do nothing.
    explicit BORROWED_EVENT_OBJECT(platform::HANDLE event) : event_(event) {}
    void Set() override {
        if (event_) platform::SetEvent(event_);
    }
    void Reset() override {
        if (event_) platform::ResetEvent(event_);
    }
    platform::HANDLE GetHandle() const override { return event_; }

private:
    platform::HANDLE event_;
};

}  // namespace

SILENCE_SOURCE::SILENCE_SOURCE(const SOUND_GRAPH_PARTS& parts, const SOUND_FORMAT* deviceFormat, int16_t fillValue,
                               bool sawtooth)
    : SOUND_SOURCE(parts), deviceFormat_(deviceFormat), fillValue_(fillValue), sawtooth_(sawtooth) {}

int32_t SILENCE_SOURCE::Produce() {
    SOUND_BUFFER_OWNER buffer = parts_.pool->AllocData(deviceFormat_, nullptr, -1);
    const size_t samples = static_cast<size_t>(buffer->size) / sizeof(int16_t);
    if (sawtooth_) {
        uint16_t value = 0;
        // The count runs in unsigned 16 bits, where wrapping is well defined. After 24576 comes
        // 32768, stored as -32768, then -24576 and so on up to -8192, so the pattern repeats every
        // 8 samples.
        for (size_t i = 0; i < samples; ++i, value = static_cast<uint16_t>(value + SAW_STEP)) {
            const int16_t sample = static_cast<int16_t>(value);
            std::memcpy(buffer->data + i * sizeof(int16_t), &sample, sizeof(sample));
        }
    } else if (fillValue_ == 0) {
        if (buffer->size > 0) std::memset(buffer->data, 0, static_cast<size_t>(buffer->size));
    } else {
        for (size_t i = 0; i < samples; ++i) std::memcpy(buffer->data + i * sizeof(int16_t), &fillValue_, sizeof(int16_t));
    }
    Emit(std::move(buffer), 0);
    return PRODUCE_GO_ON;
}

TONE_SOURCE::TONE_SOURCE(const SOUND_GRAPH_PARTS& parts, bool noTable, float amplitude, uint32_t frequency)
    : SOUND_SOURCE(parts) {
    // The period is cut to whole samples, which shifts the pitch slightly: 440 Hz gives 22050 /
    // 440 = 50 samples, a tone of 441 Hz. The test for 0 avoids a division by zero.
    const uint32_t count = frequency == 0 ? 0 : uint32_t(TONE_RATE) / frequency;
    SOUND_FORMAT_DESCRIPTION description;
    description.rate = TONE_RATE;
    description.channels = 1;
    description.sampleType = SAMPLE_S16;
    description.framesPerBuffer = static_cast<int32_t>(count);
    format_ = parts_.formats->GetFormat(description);
    table_.assign(count, 0);
    if (noTable) return;
    // An amplitude of at most 1 keeps each sample within 16 bits. At amplitude 1 a period of 4
    // samples becomes 0, 32767, 0, -32767.
    const double a = double(amplitude) * 32767.0;
    for (uint32_t i = 0; i < count; ++i) {
        const float twice = 2.0f * float(i);
        table_[i] = static_cast<int16_t>(a * std::sin(double(twice) * PI / double(count)));
    }
}

int32_t TONE_SOURCE::Produce() {
    // An empty period would fill nothing for ever.
    if (stop_.load() || table_.empty()) return PRODUCE_ENDED;
    SOUND_BUFFER_OWNER buffer = parts_.pool->AllocData(format_, nullptr, -1);
    const size_t tableBytes = table_.size() * sizeof(int16_t);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(table_.data());
    size_t written = 0;
    const size_t size = static_cast<size_t>(buffer->size);
    // Copies up to the end of the table, then goes on from its start. With a table of 100 bytes, a
    // position of 60 and a buffer of 100, it copies 40 bytes, then 60, and leaves the position at
    // 60.
    while (written < size) {
        const size_t piece = std::min(size - written, tableBytes - readPosition_);
        std::memcpy(buffer->data + written, table + readPosition_, piece);
        written += piece;
        readPosition_ = (readPosition_ + piece) % tableBytes;
    }
    Emit(std::move(buffer), 0);
    return PRODUCE_GO_ON;
}

SPEECH_SOURCE::SPEECH_SOURCE(const SOUND_GRAPH_PARTS& parts, platform::HANDLE bridgeEvent)
    : SOUND_SOURCE(parts, std::make_unique<BORROWED_EVENT_OBJECT>(bridgeEvent)) {}

void SPEECH_SOURCE::Start() { ClearFinished(); }
