/*
 * Feeds a decoder with the raw bytes of a stream, one pool buffer per Produce call. Produce reads
 * from wherever the stream stands and never seeks; start_ and length_ only tell it where to stop.
 * The end is reported in two steps: the call that meets it sets endReached_ and still returns
 * PRODUCE_GO_ON, and the next call returns PRODUCE_ENDED. BuildFileDecodingChain creates such a
 * source with its decoder and links them.
 */
#include "drivers/sound/file_sound_source.h"

#include <algorithm>

#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_format_registry.h"
#include "filesys/file_stream.h"

FILE_SOUND_SOURCE::FILE_SOUND_SOURCE(const SOUND_GRAPH_PARTS& parts, const SOUND_FORMAT* rawFormat,
                                     FILE_STREAM* stream, int64_t streamSize, int64_t start, int64_t length)
    : SOUND_SOURCE(parts),
      rawFormat_(rawFormat),
      stream_(stream),
      streamSize_(streamSize),
      start_(start),
      length_(length) {}

int32_t FILE_SOUND_SOURCE::Produce() {
    if (endReached_ || stream_ == nullptr) return PRODUCE_ENDED;
    SOUND_BUFFER_OWNER block = parts_.pool->AllocData(rawFormat_, nullptr, -1);
    const int32_t n = block->size > 0 ? stream_->Read(block->data, static_cast<uint32_t>(block->size)) : 0;
    const int64_t position = stream_->GetPosition();
    if (length_ >= 0 && n > 0 && position > start_ + length_) {
        // The read went past the end of what is played: keep its part
        // before that end.
        endReached_ = true;
        // The position is already past the block, so position - n is where the block began. With
        // start 100, length 1000 and blocks of 640, the second read ends at 1380 and 1100 + 640 -
        // 1380 = 360 bytes are kept. A result of 0 means the previous block ended exactly at the
        // limit.
        const int64_t keep = start_ + length_ + n - position;
        if (keep > 0 && keep <= n) {
            parts_.pool->Resize(block, static_cast<int32_t>(keep), 1);
            Emit(std::move(block), 0);
        }
        return PRODUCE_GO_ON;
    }
    if (n <= 0) {
        endReached_ = true;
        return PRODUCE_GO_ON;
    }
    // A full last block does not come here: the next read then returns 0 and ends the source
    // above.
    if (n < block->size) {
        parts_.pool->Resize(block, n, 1);
        endReached_ = true;
    }
    Emit(std::move(block), 0);
    return PRODUCE_GO_ON;
}

void FILE_SOUND_SOURCE::SeekStreamTo(int64_t target) {
    if (stream_ != nullptr && stream_->IsSeekable()) (void)stream_->Seek(target, 0);
}

void FILE_SOUND_SOURCE::SeekPercent(int32_t position) {
    if (streamSize_ < 0) return;
    const int64_t percent = std::min<int64_t>(position, 100);
    // The division comes first, so the target moves in whole steps of a hundredth: with size 1050
    // and start 50 a step is 10 bytes, and 50 percent gives byte 550.
    SeekStreamTo(start_ + percent * ((streamSize_ - start_) / 100));
}

void SPEEX_FILE_SOURCE::Seek(int32_t position, int32_t kind) {
    if (kind == 2) {
        SeekPercent(position);
    } else {
        SeekStreamTo(0);
    }
}

void BuildFileDecodingChain(
    const SOUND_GRAPH_PARTS& parts, FILE_STREAM* stream, const SOUND_FORMAT_DESCRIPTION& raw,
    const std::function<std::unique_ptr<SOUND_NODE>(const SOUND_FORMAT* rawFormat, int64_t streamSize)>& makeSource,
    const std::function<std::unique_ptr<SOUND_NODE>()>& makeDecoder, SOUND_NODE_CHAIN& chain) {
    const SOUND_FORMAT* rawFormat = parts.formats->GetFormat(raw);
    const int64_t size = stream != nullptr ? stream->GetSize() : -1;
    std::unique_ptr<SOUND_NODE> source = makeSource(rawFormat, size);
    source->Setup();
    std::unique_ptr<SOUND_NODE> decoder = makeDecoder();
    decoder->Setup();
    SOUND_NODE::Connect(*source, 0, *decoder, 0);
    chain.Append(source);
    chain.Append(decoder);
}
