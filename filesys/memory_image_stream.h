// MEMORY_IMAGE_STREAM: a read-only stream over one buffer, either the whole
// content of another stream loaded at once or a buffer handed over by a
// caller; a derived stream may read a buffer it borrows instead.
#pragma once

#include <cstdint>
#include <memory>

#include "filesys/file_stream.h"

class MEMORY_IMAGE_STREAM : public FILE_STREAM {
public:
    // Loads the whole source (which it destroys in every case): null, with
    // *error 6 when given, when the size is unknown, memory runs out or the
    // source delivers fewer bytes than its size.
    static MEMORY_IMAGE_STREAM* Load(FILE_STREAM* source, int32_t* error = nullptr);
    // Takes over a buffer from AllocMemory; read-only.
    MEMORY_IMAGE_STREAM(uint8_t* data, int64_t size);
    ~MEMORY_IMAGE_STREAM() override;
    MEMORY_IMAGE_STREAM(const MEMORY_IMAGE_STREAM&) = delete;
    MEMORY_IMAGE_STREAM& operator=(const MEMORY_IMAGE_STREAM&) = delete;

    int32_t GetError() const override { return error_; }
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    bool Truncate() override { return true; }
    int64_t GetSize() override { return size_; }
    uint32_t GetStreamFlags() override { return STREAM_FLAG_MEMORY_IMAGE; }
    bool IsSeekable() override { return true; }
    // To a target from 0 to the size; else error 10.
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return position_; }
    uint32_t GetObjectSize() override { return sizeof(MEMORY_IMAGE_STREAM); }
    bool IsReadOnly() override { return readOnly_; }
    // Scan the buffer: a line ends at 0, LF or CR, and one more LF or CR
    // right after it belongs to the same end.
    [[nodiscard]] int32_t ReadLine(CSTRING& line) override;
    // The same over 16-bit units; a byte-order mark starting the line is
    // skipped; only CR and LF end a line.
    [[nodiscard]] int32_t ReadLineW(WSTRING& line) override;
    // Mixes the size and the position.
    void Fingerprint(HASH128& hash) override;

    // Error 7 and 0.
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    [[nodiscard]] bool Flush() override { return false; }

    const uint8_t* GetData() const { return data_; }

protected:
    // A buffer the stream reads but does not own: its owner keeps it alive
    // and unchanged for the stream's lifetime.
    struct BORROWED_BUFFER {
        const uint8_t* data;
        int64_t size;
    };
    // Read-only.
    explicit MEMORY_IMAGE_STREAM(BORROWED_BUFFER buffer);

private:
    struct FREE_BUFFER {
        void operator()(uint8_t* data) const;  // FreeMemory
    };
    using OWNED_BUFFER = std::unique_ptr<uint8_t, FREE_BUFFER>;

    MEMORY_IMAGE_STREAM(OWNED_BUFFER data, int64_t size, bool readOnly);

    bool readOnly_;
    OWNED_BUFFER owned_;  // null for a borrowed buffer
    const uint8_t* data_;
    int64_t size_;
    int64_t position_ = 0;
    int32_t error_ = 0;
};
