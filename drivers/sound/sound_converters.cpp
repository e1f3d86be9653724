/*
 * Converts sound buffers on their way through a node chain, either in channel count or in sample
 * width. Pushed and pulled buffers share one path: Process picks the output format, and the
 * subclass's Convert returns a new pool buffer or the input itself. The last input format and its
 * output format are remembered between buffers, so a steady stream costs one lookup.
 */
#include "drivers/sound/sound_converters.h"

#include <cstring>

#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_format_registry.h"

namespace {

constexpr char CHANNEL_CONVERTER_NAME[] = "channel_converter";
constexpr char SAMPLE_CONVERTER_NAME[] = "sample_converter";
constexpr int32_t HALF_GAIN = 32768;

}  // namespace

SOUND_CONVERTER::SOUND_CONVERTER(const char* name, const SOUND_GRAPH_PARTS& parts, int32_t mode)
    : SOUND_NODE(name, mode), parts_(parts), mode_(mode) {}

// A buffer without a format passes through untouched. Formats are compared by address, so an equal
// format held in another object only costs a new lookup. OutputFormatFor has to return a format,
// because the result is dereferenced here.
SOUND_BUFFER_OWNER SOUND_CONVERTER::Process(SOUND_BUFFER_OWNER in) {
    if (in->format == nullptr) return in;
    if (in->format != lastInput_) {
        lastInput_ = in->format;
        output_ = OutputFormatFor(*in->format);
    }
    return Convert(std::move(in), *output_);
}

void SOUND_CONVERTER::ProcessPushed(SOUND_BUFFER_OWNER in) { Emit(Process(std::move(in)), 0); }

int32_t SOUND_CONVERTER::ProcessPulled(SOUND_BUFFER_OWNER in, SOUND_BUFFER_OWNER* out) {
    *out = Process(std::move(in));
    return 0;
}

CHANNEL_CONVERTER::CHANNEL_CONVERTER(const SOUND_GRAPH_PARTS& parts, int32_t mode)
    : SOUND_CONVERTER(CHANNEL_CONVERTER_NAME, parts, mode) {}

const SOUND_FORMAT* CHANNEL_CONVERTER::OutputFormatFor(const SOUND_FORMAT& input) {
    SOUND_FORMAT_DESCRIPTION description = input.Description();
    // The mode value doubles as the channel count: TO_MONO is 1 and TO_STEREO is 2.
    description.channels = static_cast<uint16_t>(mode_);
    return parts_.formats->GetFormat(description);
}

SOUND_BUFFER_OWNER CHANNEL_CONVERTER::Convert(SOUND_BUFFER_OWNER in, const SOUND_FORMAT& output) {
    if (output.Channels() == in->format->Channels()) return in;
    SOUND_BUFFER_OWNER out = parts_.pool->AllocData(&output, nullptr, output.FrameSize() * in->frames);
    // Mixing adds to what the buffer already holds, so it has to start out silent.
    out->ClearFrom(0, false);
    if (mode_ == TO_MONO) {
        // Scaled in place, and before the mixing, because both channels are summed into one: 20000
        // and 30000 halved give 25000, whereas their full sum of 50000 would not fit 16 bits.
        in->format->Scale(*in, HALF_GAIN, -1);
        output.MixInto(*out, *in, 0, 0);
        if (in->format->Channels() > 1) output.MixInto(*out, *in, 0, 1);
    } else {
        output.MixInto(*out, *in, 0, 0);
        output.MixInto(*out, *in, 1, 0);
    }
    return out;
}

SAMPLE_CONVERTER::SAMPLE_CONVERTER(const SOUND_GRAPH_PARTS& parts, int32_t mode)
    : SOUND_CONVERTER(SAMPLE_CONVERTER_NAME, parts, mode) {}

const SOUND_FORMAT* SAMPLE_CONVERTER::OutputFormatFor(const SOUND_FORMAT& input) {
    SOUND_FORMAT_DESCRIPTION description = input.Description();
    description.sampleType = mode_ == TO_U8 ? SAMPLE_U8 : SAMPLE_S16;
    return parts_.formats->GetFormat(description);
}

SOUND_BUFFER_OWNER SAMPLE_CONVERTER::Convert(SOUND_BUFFER_OWNER in, const SOUND_FORMAT& output) {
    if (output.BitsPerSample() == in->format->BitsPerSample()) return in;
    if (output.BitsPerSample() != 16 || in->format->BitsPerSample() != 8) return in;
    SOUND_BUFFER_OWNER out = parts_.pool->AllocData(&output, nullptr, output.FrameSize() * in->frames);
    const size_t samples = static_cast<size_t>(out->size) / sizeof(int16_t);
    for (size_t i = 0; i < samples && i < static_cast<size_t>(in->size); ++i) {
        // Moves the unsigned midpoint to zero, then widens: 0 gives -32768, 128 gives 0 and 255
        // gives 32512.
        const int16_t sample = static_cast<int16_t>((int32_t(in->data[i]) - 128) * 256);
        std::memcpy(out->data + i * sizeof(int16_t), &sample, sizeof(sample));
    }
    return out;
}
