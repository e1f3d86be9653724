/*
 * Puts a 44-byte PCM header in front of sample bytes, although its size fields are known only at
 * the end. Construction reserves the space, writes append behind it, and destruction seeks back to
 * fill it in from the stream's final size. The stream must therefore be seekable unless the header
 * is left out.
 */
#include "drivers/sound/wav_file_writer.h"

#include <algorithm>
#include <cstring>

#include "drivers/sound/sound_buffer.h"
#include "drivers/sound/sound_format.h"
#include "filesys/file_stream.h"

namespace {

void PutText(uint8_t* at, const char (&text)[5]) { std::memcpy(at, text, 4); }

void Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    // Low half first: 0x00012345 is stored as 45 23 01 00.
    Put16(at, value & 0xFFFF);
    Put16(at + 2, value >> 16);
}

}  // namespace

WAV_FILE_WRITER::WAV_FILE_WRITER(std::unique_ptr<FILE_STREAM> stream, bool noHeader)
    : stream_(stream.get()), ownedStream_(std::move(stream)), noHeader_(noHeader) {
    Begin();
}

WAV_FILE_WRITER::WAV_FILE_WRITER(FILE_STREAM& stream, bool noHeader) : stream_(&stream), noHeader_(noHeader) {
    Begin();
}

WAV_FILE_WRITER::~WAV_FILE_WRITER() {
    if (stream_ == nullptr) return;
    if (!noHeader_) WriteHeader();
    (void)stream_->Flush();
}

void WAV_FILE_WRITER::Begin() {
    if (stream_ == nullptr || noHeader_) return;
    const uint8_t zeros[HEADER_SIZE] = {};
    (void)stream_->Write(zeros, HEADER_SIZE);
}

bool WAV_FILE_WRITER::Write(const SOUND_BUFFER& buffer) {
    if (stream_ == nullptr || buffer.IsControl()) return false;
    // Taken before the empty check, so a data buffer without samples still settles the format.
    if (format_ == nullptr) format_ = buffer.format;
    if (buffer.size <= 0 || buffer.data == nullptr) return true;
    return stream_->Write(buffer.data, static_cast<uint32_t>(buffer.size)) == buffer.size;
}

void WAV_FILE_WRITER::WriteHeader() {
    uint8_t header[HEADER_SIZE] = {};
    if (format_ != nullptr) {
        // The lower bound keeps both size fields from wrapping below zero, the upper one keeps
        // them within 32 bits. A stream of 1044 bytes gives 1036 at offset 4 and 1000 at offset
        // 40.
        const int64_t size = std::clamp<int64_t>(stream_->GetSize(), HEADER_SIZE, UINT32_MAX);
        const uint32_t channels = format_->Channels();
        const uint32_t rate = static_cast<uint32_t>(format_->Rate());
        const uint32_t bits = format_->BitsPerSample();
        PutText(header, "RIFF");
        Put32(header + 4, static_cast<uint32_t>(size - 8));
        PutText(header + 8, "WAVE");
        PutText(header + 12, "fmt ");
        Put32(header + 16, 16);
        Put16(header + 20, 1);
        Put16(header + 22, channels);
        Put32(header + 24, rate);
        // 16-bit stereo at 44100 Hz gives 176400 bytes per second here and 4 bytes per frame
        // below.
        Put32(header + 28, rate * channels * bits / 8);
        Put16(header + 32, channels * bits / 8);
        Put16(header + 34, bits);
        PutText(header + 36, "data");
        Put32(header + 40, static_cast<uint32_t>(size - HEADER_SIZE));
    }
    if (stream_->Seek(0, SEEK_FROM_START)) (void)stream_->Write(header, HEADER_SIZE);
}
