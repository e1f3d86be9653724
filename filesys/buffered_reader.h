// Buffered reading and writing of the framework's binary files (preload
// items, zip directory trees, time-zone and icon tables, ...).
//
// BUFFERED_READER pulls whole blocks from a stream and hands out values,
// byte ranges and zero-terminated texts; STREAM_WRITER with
// StreamWriteWString writes the texts. 16-bit texts sit at even stream
// offsets: the writer pads with a zero byte, the reader skips it. Values
// are little-endian. Neither has a lock: one thread uses one at a time.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class FILE_STREAM;

// Owns a stream; destroying the holder destroys the stream.
class STREAM_HOLDER {
public:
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
    // Texts longer than this keep their first MAX_TEXT characters.
    static constexpr int32_t MAX_TEXT = 1023;

    // Takes the stream, read from its position in blocks of blockSize bytes.
    BUFFERED_READER(FILE_STREAM* stream, uint32_t blockSize);
    ~BUFFERED_READER() override;

    // False once the stream failed or ended during a read; it never comes
    // back.
    bool IsOk() const { return ok_; }
    // The bytes handed out since the reader began.
    uint64_t GetOffset() const { return offset_; }
    // Makes n bytes (at most one block) readable from the buffer.
    bool Fill(uint32_t n);
    // Length bytes into destination; the ok flag.
    [[nodiscard]] bool Read(void* destination, uint32_t length);
    // 0 on failure.
    uint16_t ReadUInt16();
    // Up to the next zero byte, which is skipped; empty when nothing could
    // be read (also once the ok flag is clear).
    void ReadCString(CSTRING* out);
    // Up to the next zero unit, from an even offset (a padding byte before
    // it is skipped); out unchanged when the ok flag is clear or not even
    // the padding could be read.
    void ReadWString(WSTRING* out);

private:
    uint32_t Unread() const { return static_cast<uint32_t>(end_ - cursor_); }
    // Moves the unread bytes to the front and reads one block behind them.
    bool Refill();
    void Advance(uint32_t n);

    bool ok_ = true;
    uint32_t blockSize_;
    uint32_t capacity_;
    uint8_t* buffer_;
    uint8_t* cursor_;
    uint8_t* end_;
    uint64_t offset_ = 0;  // stream bytes taken past the cursor so far: the cursor's parity
};

class STREAM_WRITER : public STREAM_HOLDER {
public:
    explicit STREAM_WRITER(FILE_STREAM* stream) : STREAM_HOLDER(stream) {}

    bool IsOk() const { return ok_; }
    void SetOk(bool ok) { ok_ = ok; }

private:
    bool ok_ = true;
};

// Pads to an even offset with one zero byte, then writes the text with its
// zero unit, little-endian; each step only while the writer is ok, which
// becomes whether everything was written.
void StreamWriteWString(STREAM_WRITER& writer, const char16_t* text);
