/*
 * Checks the leading part of incoming data against what a target already holds and passes the
 * remainder on for appending. The first Write measures the overlap, and later calls use it up
 * before anything is appended. Failures found here are latched in error_, after which each Write
 * answers -1 at once.
 */
#include "filesys/verifying_append_sink.h"

#include <cstring>

#include "filesys/file_stream.h"
#include "filesys/stream_codes.h"

VERIFYING_APPEND_SINK::VERIFYING_APPEND_SINK(FILE_STREAM* target) : target_(target) {}

int32_t VERIFYING_APPEND_SINK::GetError() const {
    int32_t error = error_.load();
    if (error == 0) {
        error = target_->GetError();
        if (error != 0) error_.store(error);
    }
    return error;
}

int32_t VERIFYING_APPEND_SINK::Fail(int32_t error) {
    error_.store(error);
    return -1;
}

int32_t VERIFYING_APPEND_SINK::Write(const void* data, uint32_t length) {
    if (error_.load() != 0) return -1;
    if (first_) {
        first_ = false;
        const int64_t size = target_->GetSize();
        if (size < 0) {
            const int32_t error = target_->GetError();
            return Fail(error != 0 ? error : GETSIZE_FAILED);
        }
        const int64_t position = target_->GetPosition();
        if (position < 0 || !target_->IsSeekable()) {
            const int32_t error = target_->GetError();
            return Fail(error != 0 ? error : SEEK_FAILED);
        }
        if (size < position) return Fail(DATA_PROBLEM);
        // Size 100 at position 40 leaves 60 bytes to verify: a first write of 64 compares 60 and
        // appends 4.
        stillToVerify_ = size - position;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t verified = 0;
    if (stillToVerify_ > 0) {
        verified = stillToVerify_ < int64_t(length) ? uint32_t(stillToVerify_) : length;
        if (buffer_.size() < verified) buffer_.resize(verified);
        const int32_t got = verified ? target_->Read(buffer_.data(), verified) : 0;
        // A short read counts as a failure, since the overlap was sized to lie inside the target.
        if (got < 0 || uint32_t(got) < verified) {
            const int32_t error = target_->GetError();
            return Fail(error != 0 ? error : FILE_READ_FAILED);
        }
        if (std::memcmp(buffer_.data(), bytes, verified) != 0) return Fail(DATA_PROBLEM);
        stillToVerify_ -= verified;
    }
    const uint32_t rest = length - verified;
    if (rest == 0) return int32_t(length);
    // Reading the overlap has moved the target to its end, so this write lands behind the verified
    // bytes.
    const int32_t wrote = target_->Write(bytes + verified, rest);
    if (wrote < 0) return wrote;
    return wrote + int32_t(verified);
}

bool VERIFYING_APPEND_SINK::Flush() { return target_->Flush(); }
