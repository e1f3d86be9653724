/*
 * Turns blocks of an encoded speech file into 16-bit mono buffers with libspeex, and builds the
 * node chain that does so. ProcessPushed hands each block to Feed, which sends the first one
 * through ReadHeader, passes whole frames to DecodeFrame and keeps a cut-off tail in partial_.
 * DecodeFrame queues its output in decoded_, and ProcessPushed empties that queue downstream.
 * Blocks must come in file order, since held bytes are joined to the start of the next block.
 * failed_ is never cleared, so one failure ends decoding for good.
 */
#include "drivers/sound/speex_decoder.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstring>

#include "basic/debug_logger.h"
#include "drivers/sound/file_sound_source.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_format_registry.h"
#include "filesys/file_stream.h"

namespace {

constexpr char SPEEX_DECODER_NAME[] = "speex_decoder";
constexpr int32_t SPEEX_BLOCK_BYTES = 640;
constexpr int32_t LONG_HEADER = 6;
constexpr int32_t SHORT_HEADER = 5;
constexpr int32_t DEFAULT_SETTING = 6;
// Asked of the decoder as the prompts always were; the answer is not used.
constexpr int32_t REQUEST_SETTING = 4;

SpeexBits* Bits(void* bits) { return static_cast<SpeexBits*>(bits); }

}  // namespace

SPEEX_STREAM_DECODER::SPEEX_STREAM_DECODER(const SOUND_GRAPH_PARTS& parts) : parts_(parts) {}

SPEEX_STREAM_DECODER::~SPEEX_STREAM_DECODER() {
    if (decoder_ != nullptr) speex_decoder_destroy(decoder_);
    // speex_bits_destroy frees only what the SpeexBits owns inside, so the struct itself, made
    // with new in ReadHeader, needs its own delete. A refused header may leave some of these
    // members null.
    if (bits_ != nullptr) {
        speex_bits_destroy(Bits(bits_));
        delete Bits(bits_);
    }
    if (partial_ != nullptr) parts_.pool->Free(partial_);
    decoded_.ReleaseAll(0);
}

int32_t SPEEX_STREAM_DECODER::ReadHeader(const uint8_t* data, int32_t length) {
    if (length < LONG_HEADER) {
        failed_ = true;
        return 0;
    }
    const int32_t version = data[0];
    frameSize_ = data[1];
    // Big-endian: the bytes 0x3E 0x80 give 62 * 256 + 128 = 16000 Hz.
    const int32_t rate = data[2] << 8 | data[3];
    const int32_t mode = data[4];
    int32_t setting = DEFAULT_SETTING;
    if (version != 0) setting = data[5];
    // A frame size of 0 would never advance through the data; the rate
    // sizes every buffer after the resampler.
    if (mode < SPEEX_MODEID_NB || mode > SPEEX_MODEID_UWB || frameSize_ == 0) {
        // The mode is checked before speex_lib_get_mode is given it as an index further down.
        failed_ = true;
        return 0;
    }
    if (!IsPlayableFileLayout(1, rate)) {
        LOG(sound, 1, "Speex header refused: %d Hz", rate);
        failed_ = true;
        return 0;
    }
    SpeexBits* bits = new SpeexBits;
    speex_bits_init(bits);
    bits_ = bits;
    decoder_ = speex_decoder_init(speex_lib_get_mode(mode));
    if (decoder_ == nullptr) {
        failed_ = true;
        return 0;
    }
    spx_int32_t decoded = 0;
    speex_decoder_ctl(decoder_, SPEEX_GET_FRAME_SIZE, &decoded);
    (void)speex_decoder_ctl(decoder_, REQUEST_SETTING, &setting);
    if (decoded <= 0) {
        failed_ = true;
        return 0;
    }
    decodedSize_ = decoded;
    SOUND_FORMAT_DESCRIPTION description;
    description.rate = rate;
    description.channels = 1;
    description.sampleType = SAMPLE_S16;
    description.framesPerBuffer = decodedSize_;
    format_ = parts_.formats->GetFormat(description);
    // One encoded frame is room enough, because Feed decodes as soon as held_ reaches frameSize_.
    partial_ = static_cast<uint8_t*>(parts_.pool->Alloc(frameSize_));
    headerRead_ = true;
    return version == 0 ? SHORT_HEADER : LONG_HEADER;
}

void SPEEX_STREAM_DECODER::DecodeFrame(const uint8_t* frame) {
    SOUND_BUFFER_OWNER out = parts_.pool->AllocData(format_, nullptr, -1);
    // speex_decode_int takes no output length and writes a whole decoded frame, so a shorter
    // buffer must be refused before the call.
    if (out->frames < decodedSize_) {
        failed_ = true;
        return;
    }
    speex_bits_read_from(Bits(bits_), reinterpret_cast<const char*>(frame), frameSize_);
    if (speex_decode_int(decoder_, Bits(bits_), reinterpret_cast<spx_int16_t*>(out->data)) != 0) {
        failed_ = true;
        return;
    }
    decoded_.Append(out);
}

void SPEEX_STREAM_DECODER::Feed(const uint8_t* data, int32_t length) {
    int32_t consumed = 0;
    if (headerExpected_) {
        // Cleared before the header is read, so there is one try: a first block under 6 bytes
        // fails the stream.
        headerExpected_ = false;
        consumed = ReadHeader(data, length);
    }
    if (!headerRead_ || failed_) return;
    if (held_ > 0) {
        // Tops up the held frame first. With 70-byte frames and a 6-byte header, a 640-byte block
        // leaves 634 bytes: 9 frames and 4 held bytes, so the next block gives up 66 here.
        const int32_t take = std::min(length - consumed, frameSize_ - held_);
        std::memcpy(partial_ + held_, data + consumed, static_cast<size_t>(take));
        held_ += take;
        consumed += take;
        if (held_ == frameSize_) {
            held_ = 0;
            DecodeFrame(partial_);
        }
    }
    while (!failed_ && length - consumed >= frameSize_) {
        DecodeFrame(data + consumed);
        consumed += frameSize_;
    }
    if (failed_) return;
    const int32_t left = length - consumed;
    if (left > 0) {
        // held_ is 0 here: a held frame either was completed above or used up the whole block. The
        // tail is shorter than a frame, so it fits partial_.
        std::memcpy(partial_ + held_, data + consumed, static_cast<size_t>(left));
        held_ += left;
    }
}

SPEEX_DECODER::SPEEX_DECODER(const SOUND_GRAPH_PARTS& parts) : SOUND_NODE(SPEEX_DECODER_NAME), decoder_(parts) {
    SetFlags(1);
}

void SPEEX_DECODER::ProcessPushed(SOUND_BUFFER_OWNER block) {
    decoder_.Feed(block->data, block->size);
    // Feed has copied the tail it still needs, so the input block can go back before the nodes
    // downstream run.
    block.reset();
    if (decoder_.Failed()) return;
    while (SOUND_BUFFER_OWNER out = decoder_.NextDecoded()) Emit(std::move(out), 0);
}

void BuildSpeexChain(const SOUND_GRAPH_PARTS& parts, FILE_STREAM* stream, SOUND_NODE_CHAIN& chain) {
    SOUND_FORMAT_DESCRIPTION raw;
    // The rate is not known yet; ReadHeader makes the decoded format once the first block arrives.
    raw.framesPerBuffer = SPEEX_BLOCK_BYTES;
    BuildFileDecodingChain(
        parts, stream, raw,
        [&](const SOUND_FORMAT* rawFormat, int64_t size) -> std::unique_ptr<SOUND_NODE> {
            return std::make_unique<SPEEX_FILE_SOURCE>(parts, rawFormat, stream, size, 0, -1);
        },
        [&]() -> std::unique_ptr<SOUND_NODE> { return std::make_unique<SPEEX_DECODER>(parts); }, chain);
}
