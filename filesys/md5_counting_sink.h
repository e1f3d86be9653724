// MD5_COUNTING_SINK: a sink that passes every write on to an inner sink and
// keeps the count and the running MD5 of the bytes that went through, so
// that a copy can save them as a checkpoint and give the digest of its
// whole target. The lock makes a checkpoint's count and MD5 state describe
// the same bytes.
#pragma once

#include <atomic>
#include <cstdint>

#include "filesys/md5_context.h"
#include "filesys/stream_sink.h"
#include "platform/critical_section.h"

class MD5_COUNTING_SINK : public STREAM_SINK {
public:
    // inner is not owned; count and context go on from a checkpoint.
    MD5_COUNTING_SINK(STREAM_SINK* inner, int64_t count, const MD5_CONTEXT& context);

    // The stored error; while there is none, the inner sink's (kept once
    // it is not 0).
    int32_t GetError() const override;
    // -1 once an error is stored. A short write of the inner sink stores its
    // error (1 when it reports none) and answers the short count; the bytes
    // of a whole write are counted and digested.
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    [[nodiscard]] bool Flush() override;

    // Flushes the inner sink and copies the count and the MD5 state.
    void TakeCheckpoint(int64_t* count, MD5_CONTEXT* context);
    // Flushes the inner sink and finalises the MD5 (once); the digest.
    MD5_DIGEST Finish(bool* flushed = nullptr);

private:
    STREAM_SINK* inner_;
    platform::CRITICAL_SECTION lock_;
    int64_t count_;
    MD5_CONTEXT context_;
    mutable std::atomic<int32_t> error_{0};
    bool finalised_ = false;
};
