// Playing ".spx" prompts: a Speex file source pushes blocks of 640 bytes,
// and a "speex_decoder" turns them into 16-bit buffers of one decoded
// frame each. The file is this system's own: a header of 5 or 6 bytes
// (version, encoded frame size, big-endian rate, mode, and for versions
// other than 0 a decoder setting), then encoded frames of that size back
// to back. A frame split between blocks waits in a pool block.
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/sound/sound_buffer.h"
#include "drivers/sound/sound_graph_parts.h"
#include "drivers/sound/sound_node.h"

class FILE_STREAM;
class SOUND_FORMAT;

class SPEEX_STREAM_DECODER {
public:
    explicit SPEEX_STREAM_DECODER(const SOUND_GRAPH_PARTS& parts);
    // Destroys the Speex states, frees the partial frame and releases the
    // decoded buffers.
    ~SPEEX_STREAM_DECODER();
    SPEEX_STREAM_DECODER(const SPEEX_STREAM_DECODER&) = delete;
    SPEEX_STREAM_DECODER& operator=(const SPEEX_STREAM_DECODER&) = delete;

    // Reads the header from the first bytes fed, then decodes every whole
    // frame; the rest waits for the next call. Nothing after a failure.
    void Feed(const uint8_t* data, int32_t length);
    // The first decoded buffer taken out, or none.
    SOUND_BUFFER_OWNER NextDecoded() { return decoded_.TakeFirst(); }
    // A bad header or a frame that did not decode.
    bool Failed() const { return failed_; }
    const SOUND_FORMAT* GetFormat() const { return format_; }
    int32_t GetFrameSize() const { return frameSize_; }
    int32_t GetHeldBytes() const { return held_; }

private:
    // The header's length (5 or 6), or 0 with failed set.
    int32_t ReadHeader(const uint8_t* data, int32_t length);
    void DecodeFrame(const uint8_t* frame);

    SOUND_GRAPH_PARTS parts_;
    void* bits_ = nullptr;     // SpeexBits, made with the header
    void* decoder_ = nullptr;  // Speex decoder state
    int32_t frameSize_ = 0;    // bytes of an encoded frame
    int32_t decodedSize_ = 0;  // samples of a decoded frame
    bool headerRead_ = false;
    bool headerExpected_ = true;
    const SOUND_FORMAT* format_ = nullptr;
    uint8_t* partial_ = nullptr;  // a pool block of one encoded frame
    int32_t held_ = 0;
    SOUND_BUFFER_LIST decoded_;
    bool failed_ = false;
};

class SPEEX_DECODER : public SOUND_NODE {
public:
    explicit SPEEX_DECODER(const SOUND_GRAPH_PARTS& parts);

    // Feeds the block and emits what it decoded; nothing once failed.
    void ProcessPushed(SOUND_BUFFER_OWNER block) override;
    SPEEX_STREAM_DECODER& GetStreamDecoder() { return decoder_; }

private:
    SPEEX_STREAM_DECODER decoder_;
};

// The chain of an ".spx" request: {Speex file source, "speex_decoder"},
// connected, blocks of 640 bytes. stream: borrowed.
void BuildSpeexChain(const SOUND_GRAPH_PARTS& parts, FILE_STREAM* stream, SOUND_NODE_CHAIN& chain);
