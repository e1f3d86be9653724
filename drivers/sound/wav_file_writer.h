// WAV_FILE_WRITER: writes sound buffers to a stream as a PCM WAV file.
// Created, it writes 44 zero bytes where the header goes; each Write
// appends a data buffer's samples as they are (the first buffer's format
// is the file's); destroyed, it writes the header over them, little-endian
// field by field (44 zero bytes again when no buffer came). With noHeader
// the stream gets the samples only.
#pragma once

#include <cstdint>
#include <memory>

class FILE_STREAM;
class SOUND_BUFFER;
class SOUND_FORMAT;

class WAV_FILE_WRITER {
public:
    static constexpr int32_t HEADER_SIZE = 44;

    // Writes to a stream the writer owns and deletes at its end.
    WAV_FILE_WRITER(std::unique_ptr<FILE_STREAM> stream, bool noHeader);
    // Writes to a stream that stays the caller's and must outlive it.
    WAV_FILE_WRITER(FILE_STREAM& stream, bool noHeader);
    ~WAV_FILE_WRITER();
    WAV_FILE_WRITER(const WAV_FILE_WRITER&) = delete;
    WAV_FILE_WRITER& operator=(const WAV_FILE_WRITER&) = delete;

    // Appends the samples of a data buffer; control messages add nothing.
    // False when the stream took fewer bytes.
    bool Write(const SOUND_BUFFER& buffer);
    // The format of the first buffer written, or null.
    const SOUND_FORMAT* GetFormat() const { return format_; }
    // Records the format ahead of the first buffer (nothing once one is
    // recorded): a file that then gets no buffer is still a whole WAV
    // file, without samples.
    void SetFormat(const SOUND_FORMAT* format) {
        if (format_ == nullptr) format_ = format;
    }

private:
    void Begin();
    void WriteHeader();

    const SOUND_FORMAT* format_ = nullptr;
    FILE_STREAM* stream_;
    std::unique_ptr<FILE_STREAM> ownedStream_;
    bool noHeader_;
};
