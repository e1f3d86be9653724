/*
 * Presents a file of the persistence manager as a stream over one memory buffer. The constructor
 * loads the whole file, reading, seeking and writing touch only the buffer, and the destructor
 * hands it back to the manager if a write took place. Throughout, position_ stays within size_ and
 * size_ within capacity_.
 */
#include "filesys/persistent_file_stream.h"

#include <cstring>

#include "basic/hash128.h"
#include "basic/memory.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/service_ref.h"

namespace {

constexpr uint32_t MINIMUM_CAPACITY = 4096;

}  // namespace

PERSISTENT_FILE_STREAM::PERSISTENT_FILE_STREAM(const CSTRING& rootName, const WSTRING& file, uint32_t mode,
                                               int32_t twoCopies, int32_t extra)
    : rootName_(rootName), file_(file), twoCopies_(twoCopies), extra_(extra) {
    // Mode 2 starts with an empty buffer and does not load the stored content.
    if (mode == 2) return;
    SERVICE_REF<IPERSISTENCYMANAGER> manager;
    void* data = nullptr;
    uint32_t size = 0;
    if (manager.Acquire() && manager->LoadFile(rootName_, file_, &data, &size, twoCopies_, 0)) {
        buffer_ = static_cast<uint8_t*>(data);
        // The position starts at the end, so writes append and a reader must seek to 0 first.
        size_ = capacity_ = position_ = size;
    } else {
        // Releases what LoadFile may have handed out before it failed.
        FreeMemory(data);
    }
}

PERSISTENT_FILE_STREAM::~PERSISTENT_FILE_STREAM() {
    if (changed_) {
        SERVICE_REF<IPERSISTENCYMANAGER> manager;
        if (manager.Acquire()) manager->SaveFile(rootName_, file_, buffer_, size_, twoCopies_, 0, extra_);
    }
    FreeMemory(buffer_);
}

int32_t PERSISTENT_FILE_STREAM::Read(void* buffer, uint32_t length) {
    const uint32_t left = size_ > position_ ? size_ - position_ : 0;
    const uint32_t count = length < left ? length : left;
    if (count) std::memcpy(buffer, buffer_ + position_, count);
    position_ += count;
    return static_cast<int32_t>(count);
}

bool PERSISTENT_FILE_STREAM::Seek(int64_t offset, int origin) {
    int64_t target;
    switch (origin) {
        case 0: target = offset; break;
        case 1: target = static_cast<int64_t>(position_) + offset; break;
        case 2: target = static_cast<int64_t>(size_) + offset; break;
        // An unknown origin leaves the position alone and still reports success.
        default: return true;
    }
    // Targets outside the data are clamped, so no gap can arise. With size 100, offset -20 from
    // the end gives 80 and offset 150 from the start gives 100.
    if (target < 0) target = 0;
    if (target > static_cast<int64_t>(size_)) target = size_;
    position_ = static_cast<uint32_t>(target);
    return true;
}

bool PERSISTENT_FILE_STREAM::IsRangeReady(int64_t, uint32_t) { return true; }

void PERSISTENT_FILE_STREAM::Fingerprint(HASH128& hash) {
    const uint8_t emptyKey[2] = {0, 0};
    hash.Update(emptyKey, sizeof(emptyKey));
    // Of the file itself only the size counts here, not its name or content.
    hash.MixWord(size_);
}

void PERSISTENT_FILE_STREAM::EnsureCapacity(uint32_t n) {
    if (capacity_ >= n) return;
    // Doubling keeps repeated small writes cheap, and 64 bits keep it from wrapping. From 4096, a
    // need of 5000 gives 8192 and a need of 20000 gives 20000.
    uint64_t grown = uint64_t(capacity_) * 2;
    if (grown < n) grown = n;
    if (grown < MINIMUM_CAPACITY) grown = MINIMUM_CAPACITY;
    if (grown > UINT32_MAX) grown = UINT32_MAX;
    buffer_ = static_cast<uint8_t*>(ReallocMemory(buffer_, static_cast<size_t>(grown)));
    capacity_ = static_cast<uint32_t>(grown);
}

int32_t PERSISTENT_FILE_STREAM::Write(const void* data, uint32_t length) {
    // Must come before EnsureCapacity, because the 32-bit sum passed there would wrap to a small
    // number.
    if (uint64_t(position_) + length > UINT32_MAX) {
        error_ = FILE_WRITE_FAILED;
        return -1;
    }
    EnsureCapacity(position_ + length);
    if (length) std::memcpy(buffer_ + position_, data, length);
    position_ += length;
    if (position_ > size_) size_ = position_;
    // Set for a write of length 0 too, so such a write is enough to have an empty file saved.
    changed_ = true;
    return static_cast<int32_t>(length);
}
