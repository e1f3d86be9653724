// BUFFERED_WRITE_STREAM: collects small writes in a buffer and hands them
// to its inner stream (owned) in large blocks; bulk writes go straight
// through except for their tail. Pending bytes reach the inner stream at
// Flush, Read, Seek, ReadAll and destruction. Bytes the inner stream does
// not accept stay pending, and nothing is written behind them, so data
// never lands out of order.
#pragma once

#include <cstdint>

#include "filesys/file_stream.h"

class BUFFERED_WRITE_STREAM : public FILE_STREAM {
public:
    // Takes the inner stream over.
    BUFFERED_WRITE_STREAM(FILE_STREAM* inner, uint32_t bufferSize);
    // Writes the pending bytes, then destroys the inner stream.
    ~BUFFERED_WRITE_STREAM() override;

    int32_t GetError() const override { return lastError_; }
    // Writes the pending bytes (a failure there is not reported), then
    // reads from the inner stream.
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    FILE_STREAM* Clone() override { return nullptr; }
    bool Truncate() override { return true; }
    // Counts the pending bytes.
    int64_t GetSize() override;
    uint32_t GetStreamFlags() override;
    bool IsSeekable() override { return true; }
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    // The inner position plus the pending bytes.
    int64_t GetPosition() override;
    bool IsRangeReady(int64_t, uint32_t) override { return true; }
    uint32_t GetObjectSize() override { return sizeof(BUFFERED_WRITE_STREAM); }
    bool IsReadOnly() override { return inner_->IsReadOnly(); }
    WSTRING GetName() override { return inner_->GetName(); }
    MEMORY_BUFFER* ReadAll(bool terminate) override;
    void Fingerprint(HASH128& hash) override { inner_->Fingerprint(hash); }

    // Answers length. When the data fills the buffer, the buffer is
    // written, whole multiples of the buffer size go straight to the inner
    // stream and the rest is buffered. -1 with error 7 when the buffer or a
    // direct write is not taken whole.
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    // False with error 7 when pending bytes could not be written.
    [[nodiscard]] bool Flush() override;

    uint32_t GetPending() const { return pending_; }

private:
    // Hands the pending bytes to the inner stream, removing what it took;
    // true when nothing is left.
    bool WritePending();

    FILE_STREAM* inner_;
    uint8_t* buffer_;
    uint32_t size_;
    uint32_t pending_ = 0;
    int32_t lastError_ = 0;
};
