// FILE_STREAM: the read side of every stream object (files, zip entries,
// saved-state files, memory images). Every stream also implements the
// write side STREAM_SINK; read-only classes answer its writes with failure.
//
// A failing operation sets the error state (stream_codes.h) and answers its
// failure value (-1, false or null); nothing throws. A stream has no lock:
// one thread uses it at a time.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "basic/stream_encoding.h"
#include "filesys/stream_codes.h"
#include "filesys/stream_sink.h"

struct HASH128;
class MEMORY_BUFFER;

class FILE_STREAM : public READ_SEEK_STREAM, public STREAM_SINK {
public:
    ~FILE_STREAM() override = default;

    // Copies up to length bytes from the position and advances; the count
    // (0 at the end of the data) or -1.
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override = 0;
    // A second, independent stream over the same data; null by default.
    virtual FILE_STREAM* Clone();
    // Ends the data at the position where the class can; true otherwise.
    [[nodiscard]] virtual bool Truncate() = 0;
    // Size in bytes, -1 on failure.
    virtual int64_t GetSize() = 0;
    // The layer bits this stream already provides (STREAM_LAYER_FLAG).
    virtual uint32_t GetStreamFlags() = 0;
    virtual bool IsSeekable() = 0;
    // Origins of SEEK_ORIGIN; false leaves the error state at 10 in most
    // classes.
    [[nodiscard]] bool Seek(int64_t offset, int origin) override = 0;
    // The position, -1 on failure.
    virtual int64_t GetPosition() = 0;
    // Whether the range can be read without waiting for slow storage.
    virtual bool IsRangeReady(int64_t offset, uint32_t length);
    // Size in bytes of the stream object itself.
    virtual uint32_t GetObjectSize();
    virtual bool IsReadOnly() = 0;
    // Full name of the file read; empty for streams without a file.
    virtual WSTRING GetName();
    // One line of 8-bit text without CR and LF: its length, -1 at the end
    // of the data with nothing read, -2 when a read failed.
    [[nodiscard]] virtual int32_t ReadLine(CSTRING& line);
    // The same over little-endian 16-bit units; CR and byte-order marks
    // are skipped.
    [[nodiscard]] virtual int32_t ReadLineW(WSTRING& line);
    // Everything from the position to the end, with two zero bytes after
    // it when terminate is set; null on any failure, never a part.
    virtual MEMORY_BUFFER* ReadAll(bool terminate);
    // Mixes the stream's identity (name, size, file information) into the
    // hash.
    virtual void Fingerprint(HASH128& hash) = 0;

    FILE_STREAM* GetStream() override { return this; }

protected:
    // The inherited line and whole-content readers, for classes that
    // override them and sometimes fall back.
    int32_t ReadLineBytewise(CSTRING& line);
    int32_t ReadLineUnitwise(WSTRING& line);
    MEMORY_BUFFER* ReadAllThroughRead(bool terminate);
};
