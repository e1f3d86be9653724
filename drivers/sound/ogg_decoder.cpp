/*
 * Decodes Ogg Vorbis with Tremor, which pulls its input through callbacks, inside a chain that
 * pushes blocks. Source and decoder share one OGG_CONTEXT, whose delegates decide where Tremor
 * reads: straight from the stream while the source opens or seeks, and from the block just pushed
 * while the decoder runs. The source may open the file first to learn its duration; otherwise the
 * decoder opens it on its first block. Either way the source then pushes bytes from the stream's
 * current position, and the decoder emits 16-bit sound until Tremor runs out of input.
 */
#include "drivers/sound/ogg_decoder.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstring>

#include "basic/debug_logger.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_format_registry.h"
#include "filesys/file_stream.h"

namespace {

constexpr char OGG_DECODER_NAME[] = "ogg_decoder";
constexpr int32_t MAX_ERRORS_IN_A_ROW = 64;

OGG_CONTEXT& ContextOf(void* source) { return *static_cast<OGG_CONTEXT*>(source); }

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
    OGG_CONTEXT& context = ContextOf(source);
    // Without a delegate nothing is read (a size of -1 would pass for a
    // huge count).
    return context.read ? context.read(buffer, size, count) : 0;
}

int SeekCallback(void* source, ogg_int64_t offset, int origin) {
    OGG_CONTEXT& context = ContextOf(source);
    // A result of -1 tells Tremor that the input cannot seek, and it then treats the file as a
    // plain sequential stream.
    return context.seek ? context.seek(offset, origin) : -1;
}

int CloseCallback(void* source) {
    OGG_CONTEXT& context = ContextOf(source);
    return context.close ? context.close() : -1;
}

long TellCallback(void* source) {
    OGG_CONTEXT& context = ContextOf(source);
    return context.tell ? context.tell() : -1;
}

}  // namespace

OGG_CONTEXT::OGG_CONTEXT() : file_(new OggVorbis_File()) { std::memset(file_.get(), 0, sizeof(OggVorbis_File)); }

OGG_CONTEXT::~OGG_CONTEXT() {
    if (opened_) ov_clear(file_.get());
}

bool OGG_CONTEXT::Open() {
    // Source and decoder may both call this; the second call finds the file open and keeps
    // Tremor's state, including data it has already buffered.
    if (opened_) return true;
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
    std::memset(file_.get(), 0, sizeof(OggVorbis_File));
    // On failure Tremor has cleared what it made.
    opened_ = ov_open_callbacks(this, file_.get(), nullptr, 0, callbacks) == 0;
    return opened_;
}

OGG_FILE_SOURCE::OGG_FILE_SOURCE(const SOUND_GRAPH_PARTS& parts, const SOUND_FORMAT* rawFormat, FILE_STREAM* stream,
                                 int64_t streamSize, std::shared_ptr<OGG_CONTEXT> context)
    : FILE_SOUND_SOURCE(parts, rawFormat, stream, streamSize, 0, -1), context_(std::move(context)) {
    context_->seek = [this](int64_t offset, int origin) -> int {
        if (stream_ == nullptr || !stream_->IsSeekable()) return -1;
        const int streamOrigin = origin == SEEK_CUR ? 1 : origin == SEEK_END ? 2 : 0;
        return stream_->Seek(offset, streamOrigin) ? 0 : -1;
    };
    context_->tell = [this]() -> long { return stream_ != nullptr ? static_cast<long>(stream_->GetPosition()) : -1; };
}

OGG_FILE_SOURCE::~OGG_FILE_SOURCE() {
    // The decoder may keep the shared context alive longer than this source, so the delegates that
    // capture the source are cleared here.
    context_->read = nullptr;
    context_->seek = nullptr;
    context_->tell = nullptr;
}

OGG_CONTEXT::READ OGG_FILE_SOURCE::StreamReader() {
    return [this](void* buffer, size_t size, size_t count) -> size_t {
        if (stream_ == nullptr || size == 0) return 0;
        // The stream reports its count as a signed 32-bit number, so the request is capped at the
        // largest such value. What is returned is a count of bytes, which equals the count of
        // items when size is 1.
        const size_t bytes = std::min<size_t>(size * count, 0x7FFFFFFF);
        const int32_t n = stream_->Read(buffer, static_cast<uint32_t>(bytes));
        return n > 0 ? static_cast<size_t>(n) : 0;
    };
}

void OGG_FILE_SOURCE::Open() {
    context_->read = StreamReader();
    if (!context_->Open()) return;
    if (SOUND_POSITION* position = GetPositionRecord()) {
        // Tremor gives the total in milliseconds as a 64-bit number, where -1 selects the whole
        // file; the low 32 bits are kept.
        position->duration = static_cast<int32_t>(ov_time_total(context_->GetFile(), -1) & 0xFFFFFFFF);
    }
}

int32_t OGG_FILE_SOURCE::Produce() {
    // The end is compared before and after the call so that the extra block goes out once, at the
    // moment the end is reached.
    const bool wasEnded = IsEndReached();
    const int32_t result = FILE_SOUND_SOURCE::Produce();
    if (!wasEnded && IsEndReached() && !pushed_ && context_->IsOpened()) {
        // Tremor read the whole of a short file while opening: an empty
        // block lets the decoder decode what Tremor holds.
        Emit(parts_.pool->AllocData(rawFormat_, nullptr, 0), 0);
    }
    return result;
}

void OGG_FILE_SOURCE::Emit(SOUND_BUFFER_OWNER buffer, int32_t output) {
    // Produce uses this to tell whether the decoder has received any data block yet.
    if (buffer && !buffer->IsControl()) pushed_ = true;
    FILE_SOUND_SOURCE::Emit(std::move(buffer), output);
}

void OGG_FILE_SOURCE::Seek(int32_t position, int32_t) {
    if (!context_->IsOpened()) return;
    // A seek in Tremor reads at other places in the file, which the decoder's current block cannot
    // supply. The stream reader is put in for the length of the seek, and the earlier delegate
    // then returns for normal decoding. The position is in milliseconds, and the kind is ignored.
    OGG_CONTEXT::READ previous = std::move(context_->read);
    context_->read = StreamReader();
    ov_time_seek(context_->GetFile(), position);
    context_->read = std::move(previous);
}

OGG_DECODER::OGG_DECODER(const SOUND_GRAPH_PARTS& parts, std::shared_ptr<OGG_CONTEXT> context)
    : SOUND_NODE(OGG_DECODER_NAME), parts_(parts), context_(std::move(context)) {
    SetFlags(1);
    // Closes nothing: the stream is borrowed, so Tremor's close request is only answered.
    context_->close = []() { return 1; };
}

OGG_DECODER::~OGG_DECODER() {
    context_->close = nullptr;
    // A read delegate of this decoder must not outlive it.
    if (opened_) context_->read = nullptr;
}

size_t OGG_DECODER::ReadBlock(void* buffer, size_t size, size_t count) {
    if (block_ == nullptr || size == 0) return 0;
    // Hands out the block piece by piece: a block of 1000 bytes asked twice for 600 gives 600,
    // then 400, and after that 0. Tremor takes the 0 as the end of its input for now, which ends
    // the decoding loop until the next block.
    const size_t left = static_cast<size_t>(block_->size - consumed_);
    const size_t bytes = std::min(size * count, left);
    if (bytes > 0) std::memcpy(buffer, block_->data + consumed_, bytes);
    consumed_ += static_cast<int32_t>(bytes);
    return bytes;
}

void OGG_DECODER::ProcessPushed(SOUND_BUFFER_OWNER block) {
    if (failed_) return;
    // block_ is a bare pointer that is valid only during this call, while the parameter owns the
    // buffer; each way out from here on sets it back to null.
    block_ = block.get();
    consumed_ = 0;
    if (!opened_) {
        // The block reader replaces the source's stream reader before Open is called. If the
        // source has not opened the file, Tremor must find the complete headers in this first
        // block.
        context_->read = [this](void* buffer, size_t size, size_t count) { return ReadBlock(buffer, size, count); };
        opened_ = true;
        vorbis_info* information = context_->Open() ? ov_info(context_->GetFile(), -1) : nullptr;
        if (information != nullptr && !IsPlayableFileLayout(information->channels, information->rate)) {
            LOG(sound, 1, "Ogg header refused: %d channels at %ld Hz", information->channels, information->rate);
            information = nullptr;
        }
        if (information == nullptr) {
            // A failure is final: later blocks are dropped at the top without another try.
            failed_ = true;
            block_ = nullptr;
            return;
        }
        SOUND_FORMAT_DESCRIPTION description;
        description.rate = static_cast<int32_t>(information->rate);
        description.channels = static_cast<uint16_t>(information->channels);
        description.sampleType = SAMPLE_S16;
        format_ = parts_.formats->GetFormat(description);
    }
    SOUND_BUFFER_OWNER out = parts_.pool->AllocData(format_, nullptr, -1);
    int32_t errors = 0;
    while (out->size > 0) {
        int section = 0;
        const long r = ov_read(context_->GetFile(), reinterpret_cast<char*>(out->data), out->size, &section);
        if (r == 0) break;
        if (r < 0) {
            // A hole: the damaged part is skipped. An error that repeats
            // without any data between ends this block's decoding.
            if (++errors >= MAX_ERRORS_IN_A_ROW) break;
            continue;
        }
        // Only errors in a row count, so 63 errors followed by data start again from 0.
        errors = 0;
        // Tremor may return less than was asked for, so the buffer is cut to the r bytes decoded
        // before it goes on.
        parts_.pool->Resize(out, static_cast<int32_t>(r), 1);
        Emit(std::move(out), 0);
        out = parts_.pool->AllocData(format_, nullptr, -1);
    }
    block_ = nullptr;
}

void BuildOggChain(const SOUND_GRAPH_PARTS& parts, FILE_STREAM* stream, int32_t blockSize, SOUND_NODE_CHAIN& chain) {
    // Both nodes hold this context, so Tremor's state lives until the last of them is gone,
    // whatever the order of destruction.
    auto context = std::make_shared<OGG_CONTEXT>();
    SOUND_FORMAT_DESCRIPTION raw;
    raw.sampleType = SAMPLE_U8;
    raw.framesPerBuffer = blockSize;
    BuildFileDecodingChain(
        parts, stream, raw,
        [&](const SOUND_FORMAT* rawFormat, int64_t size) -> std::unique_ptr<SOUND_NODE> {
            return std::make_unique<OGG_FILE_SOURCE>(parts, rawFormat, stream, size, context);
        },
        [&]() -> std::unique_ptr<SOUND_NODE> { return std::make_unique<OGG_DECODER>(parts, context); }, chain);
}
