// RESLICER ("reslicer"): cuts a channel's audio into slices of exactly the
// device buffer length, so the mixer meets equal buffers. The rest of one
// buffer starts the next slice. At CTRL_END and CTRL_STOPPED the partial
// slice is padded with silence and sent before the message; at
// CTRL_END_JOINED it is kept, so the next sound continues it. A new input
// format drops the partial slice.
#pragma once

#include <cstdint>

#include "drivers/sound/sound_graph_parts.h"
#include "drivers/sound/sound_node.h"

class SOUND_FORMAT;

class RESLICER : public SOUND_NODE {
public:
    RESLICER(const SOUND_GRAPH_PARTS& parts, int32_t sliceFrames);

    void ProcessPushed(SOUND_BUFFER_OWNER in) override;
    // Sends the partial slice padded with zeros.
    void Reset() override;
    // Drops the partial slice.
    void Discard(int32_t flag) override;

    // Bytes held in the current slice.
    int32_t GetHeldBytes() const { return written_; }

private:
    void ChangeFormat(const SOUND_FORMAT* input);
    void NewSlice();
    void EmitSlice();

    SOUND_GRAPH_PARTS parts_;
    int32_t sliceFrames_;
    const SOUND_FORMAT* output_ = nullptr;
    const SOUND_FORMAT* input_ = nullptr;
    SOUND_BUFFER_OWNER slice_;
    int32_t written_ = 0;  // bytes of the slice filled
};
