// VERIFYING_APPEND_SINK: continues a copy into a target that already holds
// part of the data. The bytes between the target's position and its end
// are read back and compared with the incoming data; what comes after them
// is appended. A difference is DATA_PROBLEM (11).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "filesys/stream_sink.h"

class FILE_STREAM;

class VERIFYING_APPEND_SINK : public STREAM_SINK {
public:
    // The target is not owned; it stands at the first byte to verify.
    explicit VERIFYING_APPEND_SINK(FILE_STREAM* target);

    // The stored error, else the target's.
    int32_t GetError() const override;
    // The verified part of the data plus the count appended (or the
    // append's negative answer); -1 with an error stored when the target
    // cannot be sized, positioned or read back, or differs.
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    [[nodiscard]] bool Flush() override;

    // Target bytes not yet compared with incoming data (after the first
    // write).
    int64_t GetStillToVerify() const { return stillToVerify_; }

private:
    int32_t Fail(int32_t error);

    FILE_STREAM* target_;
    mutable std::atomic<int32_t> error_{0};
    bool first_ = true;
    int64_t stillToVerify_ = 0;
    std::vector<uint8_t> buffer_;
};
