/*
 * Serves one byte range of an inner stream as a stream of its own, translating between offsets
 * within the entry and absolute ones by adding or removing start_. Read seeks the inner stream
 * first, clips the request to the range, hands the bytes to the CRC check and only then advances.
 * Seek and GetPosition take over the position the inner stream reports.
 */
#include "filesys/zip_window_stream.h"

#include "basic/hash128.h"
#include "basic/wide_path.h"

ZIP_WINDOW_STREAM::ZIP_WINDOW_STREAM(FILE_STREAM* inner, uint64_t start, uint64_t length, const WSTRING& name,
                                     uint32_t bits, uint32_t crc32)
    : inner_(inner),
      length_(length),
      start_(start),
      position_(start),
      bits_(bits),
      name_(name),
      crc32_(crc32),
      check_(crc32, length) {
    inner_->Seek(static_cast<int64_t>(start_), SEEK_FROM_START);
}

ZIP_WINDOW_STREAM::~ZIP_WINDOW_STREAM() { delete inner_; }

int32_t ZIP_WINDOW_STREAM::Read(void* buffer, uint32_t length) {
    if (!inner_->Seek(static_cast<int64_t>(position_), SEEK_FROM_START)) return -1;
    const uint64_t end = start_ + length_;
    uint32_t wanted = length;
    // At the end nothing is requested and the answer is 0. With start_ 100, length_ 50 and
    // position_ 140, a read of 20 is cut to 10.
    if (position_ >= end) {
        wanted = 0;
    } else if (wanted > end - position_) {
        wanted = static_cast<uint32_t>(end - position_);
    }
    const int32_t got = wanted ? inner_->Read(buffer, wanted) : 0;
    if (got < 0) return -1;
    // The check gets offsets relative to the entry. When it refuses, position_ has not moved yet
    // and the inner stream is sought back, so the failed bytes do not count as read.
    if (position_ >= start_ && !check_.Deliver(position_ - start_, buffer, static_cast<uint32_t>(got))) {
        error_ = FILE_READ_FAILED;
        inner_->Seek(static_cast<int64_t>(position_), SEEK_FROM_START);
        return -1;
    }
    position_ += static_cast<uint64_t>(got);
    return got;
}

FILE_STREAM* ZIP_WINDOW_STREAM::Clone() {
    FILE_STREAM* inner = inner_->Clone();
    // Leaves before a window is built, because the constructor seeks through the pointer at once.
    if (!inner) return nullptr;
    ZIP_WINDOW_STREAM* clone = new ZIP_WINDOW_STREAM(inner, start_, length_, name_, bits_, crc32_);
    clone->position_ = position_;
    clone->check_ = check_;
    return clone;
}

uint32_t ZIP_WINDOW_STREAM::GetStreamFlags() { return inner_->GetStreamFlags(); }

bool ZIP_WINDOW_STREAM::Seek(int64_t offset, int origin) {
    int64_t target;
    const int64_t current = static_cast<int64_t>(position_) - static_cast<int64_t>(start_);
    switch (origin) {
        case SEEK_FROM_START: target = offset; break;
        case SEEK_FROM_CURRENT: target = offset + current; break;
        case SEEK_FROM_END: target = offset + static_cast<int64_t>(length_); break;
        default: target = -1; break;
    }
    // The end itself is a legal target: with length_ 50, offset 50 passes and 51 fails. An unknown
    // origin becomes -1 and fails here too.
    if (target < 0 || static_cast<uint64_t>(target) > length_) {
        error_ = SEEK_FAILED;
        return false;
    }
    if (!inner_->Seek(static_cast<int64_t>(start_) + target, SEEK_FROM_START)) return false;
    const int64_t reached = inner_->GetPosition();
    position_ = reached >= 0 ? static_cast<uint64_t>(reached) : start_ + static_cast<uint64_t>(target);
    // Going back to the first byte starts a new pass in order, so the checksum begins afresh.
    if (target == 0) check_.Restart();
    return true;
}

int64_t ZIP_WINDOW_STREAM::GetPosition() {
    const int64_t reached = inner_->GetPosition();
    if (reached < 0) return -1;
    position_ = static_cast<uint64_t>(reached);
    return reached - static_cast<int64_t>(start_);
}

bool ZIP_WINDOW_STREAM::IsRangeReady(int64_t, uint32_t) { return true; }

WSTRING ZIP_WINDOW_STREAM::GetName() { return PathCombine(inner_->GetName(), name_); }

void ZIP_WINDOW_STREAM::Fingerprint(HASH128& hash) {
    hash.MixWord(static_cast<uint32_t>(length_));
    hash.MixWord(static_cast<uint32_t>(start_));
    inner_->Fingerprint(hash);
}

int32_t ZIP_WINDOW_STREAM::Write(const void*, uint32_t) { return -1; }
