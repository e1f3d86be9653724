// FILE_SOUND_SOURCE: a source that reads a file's bytes in raw blocks (the
// size of one buffer of its raw format) from a stream and pushes them to
// the chain's decoder. It plays the bytes from the start offset for the
// length (-1: to the end of the file); the last block is trimmed to that
// end. A read error or a short read ends it with what was read so far.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "drivers/sound/sound_source.h"

class FILE_STREAM;
class SOUND_FORMAT;
struct SOUND_FORMAT_DESCRIPTION;

class FILE_SOUND_SOURCE : public SOUND_SOURCE {
public:
    // stream: borrowed, the request's. streamSize: -1 when unknown.
    FILE_SOUND_SOURCE(const SOUND_GRAPH_PARTS& parts, const SOUND_FORMAT* rawFormat, FILE_STREAM* stream,
                      int64_t streamSize, int64_t start, int64_t length);

    int32_t Produce() override;

    int64_t GetStart() const { return start_; }
    int64_t GetLength() const { return length_; }
    bool IsEndReached() const { return endReached_; }

protected:
    // Seeks the stream to the byte when it can seek.
    void SeekStreamTo(int64_t target);
    // kind 2: position is a percentage of the bytes after the start.
    void SeekPercent(int32_t position);

    const SOUND_FORMAT* rawFormat_;
    FILE_STREAM* stream_;
    int64_t streamSize_;
    int64_t start_;
    int64_t length_;  // -1: to the end
    bool endReached_ = false;
};

// The ".spx" source: blocks of 640 bytes; seeks by percentage (kind 2),
// otherwise back to the first byte.
class SPEEX_FILE_SOURCE : public FILE_SOUND_SOURCE {
public:
    using FILE_SOUND_SOURCE::FILE_SOUND_SOURCE;
    void Seek(int32_t position, int32_t kind) override;
};

// Builds a file's source and decoder at the end of the chain: makeSource
// receives the registry's format for raw and the stream's size (-1 without
// a stream); the source is set up before makeDecoder runs, then the decoder
// is set up, fed by the source, and both are appended in that order.
void BuildFileDecodingChain(
    const SOUND_GRAPH_PARTS& parts, FILE_STREAM* stream, const SOUND_FORMAT_DESCRIPTION& raw,
    const std::function<std::unique_ptr<SOUND_NODE>(const SOUND_FORMAT* rawFormat, int64_t streamSize)>& makeSource,
    const std::function<std::unique_ptr<SOUND_NODE>()>& makeDecoder, SOUND_NODE_CHAIN& chain);
