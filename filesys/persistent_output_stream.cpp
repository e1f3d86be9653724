/*
 * Collects appended bytes in one growing memory block and hands the whole of it to the persistence
 * manager in a single call. The size doubles as the position, so the stream can neither seek nor
 * read back. Close and the destructor share Save, and the closed flag lets only one of them run
 * it. Flush passes on a snapshot without closing, so the content is saved again at the end.
 */
#include "filesys/persistent_output_stream.h"

#include <cstring>

#include "basic/hash128.h"
#include "basic/memory.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/service_ref.h"

namespace {

// May return null; any other result must be given back with ReleaseServiceRef, as Save and Flush
// do.
IPERSISTENCYMANAGER* AcquireManager() {
    return static_cast<IPERSISTENCYMANAGER*>(AcquireServiceRef(IPERSISTENCYMANAGER::NAME()));
}

}  // namespace

PERSISTENT_OUTPUT_STREAM::PERSISTENT_OUTPUT_STREAM(const CSTRING& key, int32_t twoCopies, uint32_t bits,
                                                   int32_t extra)
    : key_(key), bits_(bits), twoCopies_(twoCopies), extra_(extra) {
    buffer_ = static_cast<uint8_t*>(AllocMemory(INITIAL_CAPACITY));
}

PERSISTENT_OUTPUT_STREAM::PERSISTENT_OUTPUT_STREAM(const CSTRING& rootName, const WSTRING& file, int32_t twoCopies,
                                                   uint32_t bits, int32_t extra)
    : rootName_(rootName), file_(file), bits_(bits), twoCopies_(twoCopies), extra_(extra) {
    buffer_ = static_cast<uint8_t*>(AllocMemory(INITIAL_CAPACITY));
}

PERSISTENT_OUTPUT_STREAM::~PERSISTENT_OUTPUT_STREAM() {
    if (!closed_) (void)Save();  // a destructor has nobody to tell; Close reports
    FreeMemory(buffer_);
}

bool PERSISTENT_OUTPUT_STREAM::Save() {
    IPERSISTENCYMANAGER* manager = AcquireManager();
    if (!manager) return false;
    const uint32_t size = static_cast<uint32_t>(size_);
    // An empty key is what marks a stream named by root and path.
    const int saved = key_.IsEmpty()
                          ? manager->SaveFile(rootName_, file_, buffer_, size, twoCopies_, bits_, extra_)
                          : manager->SaveName(key_, buffer_, size, twoCopies_, bits_, extra_, true);
    ReleaseServiceRef(IPERSISTENCYMANAGER::NAME(), manager);
    return saved != 0;
}

bool PERSISTENT_OUTPUT_STREAM::Close() {
    if (closed_) return false;
    // Set before saving, so that the destructor does not repeat a save that failed.
    closed_ = true;
    return Save();
}

int32_t PERSISTENT_OUTPUT_STREAM::Read(void*, uint32_t) { return -1; }

bool PERSISTENT_OUTPUT_STREAM::Truncate() {
    // The block keeps at least one byte so that it stays valid.
    void* shrunk = ReallocMemory(buffer_, size_ ? size_ : 1);
    if (shrunk) buffer_ = static_cast<uint8_t*>(shrunk);
    // This may become 0; the minimum in Write then brings the block back to 4096 bytes.
    capacity_ = size_;
    return true;
}

bool PERSISTENT_OUTPUT_STREAM::Seek(int64_t, int) { return false; }

bool PERSISTENT_OUTPUT_STREAM::IsRangeReady(int64_t, uint32_t) { return true; }

MEMORY_BUFFER* PERSISTENT_OUTPUT_STREAM::ReadAll(bool) { return nullptr; }

void PERSISTENT_OUTPUT_STREAM::Fingerprint(HASH128& hash) {
    hash.Update(key_.GetText(), static_cast<size_t>(key_.GetLength()) + 1);
    hash.MixWord(static_cast<uint32_t>(capacity_));
}

int32_t PERSISTENT_OUTPUT_STREAM::Write(const void* data, uint32_t length) {
    if (closed_) {
        error_ = FILE_WRITE_FAILED;
        return -1;
    }
    // Summed in 64 bits so that it cannot wrap. The manager takes a 32-bit size, and this limit
    // keeps the casts in Save and Flush lossless.
    const uint64_t needed = size_ + length;
    if (needed > UINT32_MAX) {
        error_ = FILE_WRITE_FAILED;
        return -1;
    }
    if (needed > capacity_) {
        // Doubling keeps reallocations rare, but one large write may need more: with capacity
        // 4096, size 4000 and length 5000, 8192 is too small for 9000, so 9000 is taken. The cap
        // below cannot fall short of the needed size, which was checked above.
        uint64_t grown = capacity_ * 2;
        if (grown < needed) grown = needed;
        if (grown < INITIAL_CAPACITY) grown = INITIAL_CAPACITY;
        if (grown > UINT32_MAX) grown = UINT32_MAX;
        buffer_ = static_cast<uint8_t*>(ReallocMemory(buffer_, static_cast<size_t>(grown)));
        capacity_ = grown;
    }
    if (length) std::memcpy(buffer_ + size_, data, length);
    size_ = needed;
    return static_cast<int32_t>(length);
}

bool PERSISTENT_OUTPUT_STREAM::Flush() {
    IPERSISTENCYMANAGER* manager = key_.IsEmpty() ? nullptr : AcquireManager();
    bool saved = false;
    if (manager) {
        saved = manager->SaveName(key_, buffer_, static_cast<uint32_t>(size_), twoCopies_, bits_, extra_, true) != 0;
        ReleaseServiceRef(IPERSISTENCYMANAGER::NAME(), manager);
    }
    if (!saved) error_ = FILE_WRITE_FAILED;
    return saved;
}
