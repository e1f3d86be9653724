/*
 * Finds the format and the sample range in a RIFF file and turns its sample bytes into typed sound
 * buffers. The chain builder gives the source and the decoder one shared info record: opening the
 * source fills it from the header, and the decoder takes the format from it when blocks arrive.
 * The source must therefore be opened before the first block is decoded, or that block is dropped.
 * Seeking by time relies on the duration and start that opening worked out.
 */
#include "drivers/sound/wav_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "basic/byte_reader.h"
#include "basic/debug_logger.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_format_registry.h"
#include "filesys/file_stream.h"

namespace {

constexpr int32_t SKIP_PIECE = 32768;
constexpr int32_t FMT_BODY_READ = 16;
constexpr uint16_t FORMAT_TAG_PCM = 1;
constexpr char WAV_DECODER_NAME[] = "wav_decoder";

bool ReadExactly(FILE_STREAM& stream, void* buffer, int32_t length) {
    return stream.Read(buffer, static_cast<uint32_t>(length)) == length;
}

}  // namespace

int64_t FindChunk(FILE_STREAM& stream, const char id[4], const char* stopId) {
    for (;;) {
        uint8_t header[8];
        if (!ReadExactly(stream, header, sizeof(header))) return -1;
        BYTE_READER reader(header + 4, 4, false);
        uint32_t length = 0;
        reader.ReadUInt32(length);
        // Widened before use, so a length of 2^31 or more stays positive and SkipBytes does not
        // refuse it.
        const int64_t size = length;
        if (std::memcmp(header, id, 4) == 0) return size;
        if (stopId != nullptr && std::memcmp(header, stopId, 4) == 0) return -1;
        if (!SkipBytes(stream, size)) return -1;
    }
}

bool SkipBytes(FILE_STREAM& stream, int64_t count) {
    if (count < 0) return false;
    if (stream.IsSeekable()) return stream.Seek(count, 1);
    std::vector<uint8_t> scratch(SKIP_PIECE);
    while (count > 0) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(count, SKIP_PIECE));
        if (!ReadExactly(stream, scratch.data(), piece)) return false;
        count -= piece;
    }
    return true;
}

int32_t ReadWavHeader(WAV_INFO& info, FILE_STREAM& stream, SOUND_FORMAT_REGISTRY& formats) {
    uint8_t riff[12];
    if (!ReadExactly(stream, riff, sizeof(riff))) return -1;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
    // Samples placed before their format cannot be decoded, so meeting "data" first ends the
    // search.
    const int64_t fmtSize = FindChunk(stream, "fmt ", "data");
    // A "fmt " body shorter than the part read would take the next chunk's
    // bytes for the format.
    if (fmtSize < FMT_BODY_READ) return -1;
    uint8_t body[FMT_BODY_READ];
    if (!ReadExactly(stream, body, sizeof(body))) return -1;
    BYTE_READER reader(body, sizeof(body), false);
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    reader.ReadUInt16(tag);
    if (tag != FORMAT_TAG_PCM) return -1;
    reader.ReadUInt16(channels);
    reader.ReadUInt32(rate);
    // This and the block alignment are read only to bring the reader to the bit depth.
    reader.ReadUInt32(byteRate);
    reader.ReadUInt16(blockAlign);
    reader.ReadUInt16(bits);
    // Every buffer of the file is sized by these two: a header outside
    // what a sound file may declare is refused.
    if (!IsPlayableFileLayout(channels, rate)) {
        LOG(sound, 1, "WAV header refused: %u channels at %u Hz", unsigned(channels), unsigned(rate));
        return -1;
    }
    // Other depths, such as 24 bits, leave type at 0 and info.format as it was, while the result
    // can still be 0; a caller must test the format as well as the result.
    int32_t type = 0;
    if (bits == 8) type = SAMPLE_U8;
    if (bits == 16) type = SAMPLE_S16;
    if (type != 0) {
        SOUND_FORMAT_DESCRIPTION description;
        description.rate = static_cast<int32_t>(rate);
        description.channels = channels;
        description.sampleType = type;
        info.format = formats.GetFormat(description);
    }
    if (!SkipBytes(stream, fmtSize - FMT_BODY_READ)) return 0;
    const int64_t dataSize = FindChunk(stream, "data", nullptr);
    if (dataSize < 0) return -1;
    info.dataOffset = stream.GetPosition() & 0xFFFFFFFF;
    info.dataLength = dataSize;
    return 0;
}

WAV_FILE_SOURCE::WAV_FILE_SOURCE(const SOUND_GRAPH_PARTS& parts, const SOUND_FORMAT* rawFormat, FILE_STREAM* stream,
                                 int64_t streamSize, std::shared_ptr<WAV_INFO> info)
    : FILE_SOUND_SOURCE(parts, rawFormat, stream, streamSize, 0, streamSize), info_(std::move(info)) {}

void WAV_FILE_SOURCE::Open() {
    if (stream_ == nullptr) return;
    if (info_->format == nullptr && ReadWavHeader(*info_, *stream_, *parts_.formats) != 0) return;
    const SOUND_FORMAT* format = info_->format;
    if (format == nullptr) return;
    start_ = info_->dataOffset;
    length_ = info_->dataLength;
    const double bytesPerSecond =
        double(format->Channels()) * double(format->BitsPerSample() / 8) * double(format->Rate());
    const double milliseconds = double(length_) / bytesPerSecond * 1000.0;
    // Limited before the cast, because a double beyond the int32_t range has no defined
    // conversion. 441000 bytes of 16-bit stereo at 44100 Hz, 176400 bytes a second, give 2500 ms.
    duration_ = static_cast<int32_t>(std::min(milliseconds, 2147483647.0));
    if (SOUND_POSITION* position = GetPositionRecord()) position->duration = duration_;
    SeekStreamTo(start_);
}

void WAV_FILE_SOURCE::Seek(int32_t position, int32_t kind) {
    if (kind == 2) {
        SeekPercent(position);
        return;
    }
    // A duration of 0 or -1 is turned away here because the position is divided by it below.
    if (kind != 1 || duration_ <= 0 || info_->format == nullptr || streamSize_ < 0) return;
    const int32_t time = std::min(position, duration_);
    int64_t target = start_ + static_cast<int64_t>(double(time) / double(duration_) * double(streamSize_ - start_));
    const int64_t frameSize = info_->format->FrameSize();
    // Starting inside a frame would mix up channels or split samples. With 352800 bytes after a
    // start of 44, frames of 4 bytes and a duration of 2000 ms, 333 ms lands 58741 bytes in; the
    // remainder of 1 is dropped and the target is 58784.
    target -= (target - start_) % frameSize;
    // A negative time gives a target before the data, which is raised to its start.
    SeekStreamTo(std::max(target, start_));
}

WAV_DECODER::WAV_DECODER(const SOUND_GRAPH_PARTS& parts, std::shared_ptr<WAV_INFO> info)
    : SOUND_NODE(WAV_DECODER_NAME), parts_(parts), info_(std::move(info)) {
    SetFlags(1);
}

void WAV_DECODER::ProcessPushed(SOUND_BUFFER_OWNER block) {
    // Picked up when a block arrives rather than in the constructor, since the record is still
    // empty when the chain is built.
    if (format_ == nullptr) format_ = info_->format;
    if (format_ == nullptr) return;
    int32_t offset = 0;
    while (offset < block->size) {
        SOUND_BUFFER_OWNER out = parts_.pool->AllocData(format_, nullptr, -1);
        // A format whose default length is empty would never advance.
        if (out->size <= 0) return;
        const int32_t remaining = block->size - offset;
        int32_t copied = out->size;
        // A 10000-byte block with buffers of 4096 goes out as 4096, 4096 and 1808; the last buffer
        // is cut down so that no bytes beyond the copied ones count as samples.
        if (remaining < out->size) {
            copied = remaining;
            out->CopyIn(block->data + offset, copied, 0);
            parts_.pool->Resize(out, copied, 1);
        } else {
            out->CopyIn(block->data + offset, copied, 0);
        }
        Emit(std::move(out), 0);
        offset += copied;
    }
}

void BuildWavChain(const SOUND_GRAPH_PARTS& parts, FILE_STREAM* stream, int32_t blockSize, SOUND_NODE_CHAIN& chain) {
    // Both lambdas hand on this same record, and shared ownership keeps it alive for whichever
    // node goes last.
    auto info = std::make_shared<WAV_INFO>();
    SOUND_FORMAT_DESCRIPTION raw;
    raw.framesPerBuffer = 4 * blockSize;
    BuildFileDecodingChain(
        parts, stream, raw,
        [&](const SOUND_FORMAT* rawFormat, int64_t size) -> std::unique_ptr<SOUND_NODE> {
            return std::make_unique<WAV_FILE_SOURCE>(parts, rawFormat, stream, size, info);
        },
        [&]() -> std::unique_ptr<SOUND_NODE> { return std::make_unique<WAV_DECODER>(parts, info); }, chain);
}
