// The converters of a channel's chain: "channel_converter" mixes stereo
// down to mono (mode 1) or spreads mono to stereo (mode 2);
// "sample_converter" widens unsigned 8-bit samples to 16 bits (mode 2).
// A buffer already in the output layout passes through as the same
// object. The output format is looked up again only when the input format
// changes.
#pragma once

#include <cstdint>

#include "drivers/sound/sound_graph_parts.h"
#include "drivers/sound/sound_node.h"

class SOUND_FORMAT;

class SOUND_CONVERTER : public SOUND_NODE {
public:
    void ProcessPushed(SOUND_BUFFER_OWNER in) override;
    int32_t ProcessPulled(SOUND_BUFFER_OWNER in, SOUND_BUFFER_OWNER* out) override;

protected:
    SOUND_CONVERTER(const char* name, const SOUND_GRAPH_PARTS& parts, int32_t mode);
    // The output format for a new input format.
    virtual const SOUND_FORMAT* OutputFormatFor(const SOUND_FORMAT& input) = 0;
    // The converted buffer, or in itself when nothing changes.
    virtual SOUND_BUFFER_OWNER Convert(SOUND_BUFFER_OWNER in, const SOUND_FORMAT& output) = 0;

    SOUND_GRAPH_PARTS parts_;
    int32_t mode_;

private:
    SOUND_BUFFER_OWNER Process(SOUND_BUFFER_OWNER in);

    const SOUND_FORMAT* lastInput_ = nullptr;
    const SOUND_FORMAT* output_ = nullptr;
};

class CHANNEL_CONVERTER : public SOUND_CONVERTER {
public:
    enum MODE : int32_t { TO_MONO = 1, TO_STEREO = 2 };
    CHANNEL_CONVERTER(const SOUND_GRAPH_PARTS& parts, int32_t mode);

protected:
    const SOUND_FORMAT* OutputFormatFor(const SOUND_FORMAT& input) override;
    SOUND_BUFFER_OWNER Convert(SOUND_BUFFER_OWNER in, const SOUND_FORMAT& output) override;
};

class SAMPLE_CONVERTER : public SOUND_CONVERTER {
public:
    enum MODE : int32_t { TO_U8 = 1, TO_S16 = 2 };
    SAMPLE_CONVERTER(const SOUND_GRAPH_PARTS& parts, int32_t mode);

protected:
    const SOUND_FORMAT* OutputFormatFor(const SOUND_FORMAT& input) override;
    // Only 8-bit input to 16-bit output is converted; any other pair has
    // no conversion and passes unchanged.
    SOUND_BUFFER_OWNER Convert(SOUND_BUFFER_OWNER in, const SOUND_FORMAT& output) override;
};
