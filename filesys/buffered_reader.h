// Block-buffered binary reading and writing of streams.
//
// STREAM_HOLDER owns a stream and destroys it with itself. BUFFERED_READER
// pulls whole blocks from its stream and hands out little-endian values,
// byte ranges and zero-terminated texts; STREAM_WRITER writes with an ok
// flag that stays clear after the first short write. Both keep 16-bit texts
// at even stream offsets: the writer pads before a text at an odd offset
// and the reader skips that byte.
//
// The reader's ok flag clears for good when the stream fails or ends; every
// read then fails and values read as 0.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class FILE_STREAM;

class STREAM_HOLDER {
public:
    // Takes the stream over (null is allowed).
    explicit STREAM_HOLDER(FILE_STREAM* stream) : stream_(stream) {}
    virtual ~STREAM_HOLDER();
    STREAM_HOLDER(const STREAM_HOLDER&) = delete;
    STREAM_HOLDER& operator=(const STREAM_HOLDER&) = delete;

    FILE_STREAM* GetStream() const { return stream_; }

protected:
    FILE_STREAM* stream_;
};

class BUFFERED_READER : public STREAM_HOLDER {
public:
    // Texts keep at most this many characters.
    static constexpr int32_t MAX_TEXT = 1023;

    // The stream is read from its current position, which must be even.
    BUFFERED_READER(FILE_STREAM* stream, uint32_t blockSize);
    ~BUFFERED_READER() override;

    bool IsOk() const { return ok_; }
    // True when n bytes (at most one block) are unread, reading more when
    // needed; a read that delivers nothing clears the ok flag.
    bool Fill(uint32_t n);
    // Copies length bytes; false (and the ok flag clear) when they could not
    // all be read.
    bool Read(void* destination, uint32_t length);
    // Little-endian values; 0 on failure.
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    // A zero-terminated 8-bit text; the terminator is consumed.
    void ReadCString(CSTRING& out);
    // A zero-terminated 16-bit text at the next even offset; out is left
    // unchanged when not even the padding byte can be read.
    void ReadWString(WSTRING& out);

private:
    uint32_t Unread() const { return end_ - cursor_; }
    // Moves the unread bytes to the front (keeping the cursor's parity) and
    // reads once behind them; false (ok flag clear) when nothing arrived.
    bool ReadMore();

    bool ok_ = true;
    uint32_t blockSize_;
    uint8_t* buffer_;
    uint32_t capacity_;
    uint32_t cursor_ = 0;
    uint32_t end_ = 0;
};

class STREAM_WRITER : public STREAM_HOLDER {
public:
    explicit STREAM_WRITER(FILE_STREAM* stream) : STREAM_HOLDER(stream), ok_(stream != nullptr) {}

    bool IsOk() const { return ok_; }
    // Writes while the ok flag is set; the flag becomes whether every byte
    // was written.
    bool Write(const void* data, uint32_t length);

private:
    bool ok_;
};

// Pads to an even position with one zero byte, then writes the text and its
// zero unit as little-endian 16-bit units. Answers the writer's ok flag.
bool StreamWriteWString(STREAM_WRITER& writer, const char16_t* text);
