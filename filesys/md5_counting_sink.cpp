/*
 * Passes writes on to an inner sink and digests just the ones it takes whole. Writing, checkpoints
 * and finishing share one lock, so count_ and context_ move together, and a stored error stops
 * later writes.
 */
#include "filesys/md5_counting_sink.h"

MD5_COUNTING_SINK::MD5_COUNTING_SINK(STREAM_SINK* inner, int64_t count, const MD5_CONTEXT& context)
    : inner_(inner), count_(count), context_(context) {}

int32_t MD5_COUNTING_SINK::GetError() const {
    int32_t error = error_.load();
    if (error == 0) {
        error = inner_->GetError();
        if (error != 0) error_.store(error);
    }
    return error;
}

int32_t MD5_COUNTING_SINK::Write(const void* data, uint32_t length) {
    if (error_.load() != 0) return -1;
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const int32_t wrote = inner_->Write(data, length);
    // The sign is tested first, as -1 cast to unsigned is 4294967295 and would pass for a whole
    // write.
    if (wrote < 0 || uint32_t(wrote) < length) {
        const int32_t error = inner_->GetError();
        error_.store(error != 0 ? error : 1);
        return wrote;
    }
    context_.Update(data, length);
    count_ += length;
    return int32_t(length);
}

bool MD5_COUNTING_SINK::Flush() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return inner_->Flush();
}

void MD5_COUNTING_SINK::TakeCheckpoint(int64_t* count, MD5_CONTEXT* context) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    inner_->Flush();
    *count = count_;
    *context = context_;
}

MD5_DIGEST MD5_COUNTING_SINK::Finish(bool* flushed) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const bool done = inner_->Flush();
    if (flushed != nullptr) *flushed = done;
    // A second Final would digest its own padding; this way a repeated call gives the same digest.
    if (!finalised_) {
        context_.Final();
        finalised_ = true;
    }
    return context_.GetDigest();
}
