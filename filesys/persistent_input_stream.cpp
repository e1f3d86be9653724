/*
 * Serves reads from a block of memory that the persistence manager fills once, during
 * construction. Both public constructors pass the load result to Take, which wraps the data in a
 * reference-counted block or leaves the stream without one. Reads copy from that block at the
 * stream's own position, so clones share the bytes but move independently. A failed load sets no
 * error code; the first Read does.
 */
#include "filesys/persistent_input_stream.h"

#include <cstring>
#include <new>

#include "basic/hash128.h"
#include "basic/memory.h"
#include "filesys/shared_data_block.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/service_ref.h"

PERSISTENT_INPUT_STREAM::PERSISTENT_INPUT_STREAM(const CSTRING& key, int32_t twoCopies, uint32_t bits) {
    SERVICE_REF<IPERSISTENCYMANAGER> manager;
    void* data = nullptr;
    uint32_t size = 0;
    const int loaded = manager.Acquire() ? manager->LoadName(key, &data, &size, twoCopies, bits, true) : 0;
    Take(data, size, loaded);
}

PERSISTENT_INPUT_STREAM::PERSISTENT_INPUT_STREAM(const CSTRING& rootName, const WSTRING& file, int32_t twoCopies,
                                                 uint32_t bits) {
    SERVICE_REF<IPERSISTENCYMANAGER> manager;
    void* data = nullptr;
    uint32_t size = 0;
    const int loaded = manager.Acquire() ? manager->LoadFile(rootName, file, &data, &size, twoCopies, bits) : 0;
    Take(data, size, loaded);
}

PERSISTENT_INPUT_STREAM::PERSISTENT_INPUT_STREAM(SHARED_DATA_BLOCK* block, int64_t position, int32_t error)
    : position_(position), error_(error) {
    // The pointer adopts a reference without adding one, so the new stream's share is counted
    // first.
    if (block) block->AddRef();
    block_.reset(block);
}

PERSISTENT_INPUT_STREAM::~PERSISTENT_INPUT_STREAM() = default;

void PERSISTENT_INPUT_STREAM::Take(void* data, uint32_t size, int loaded) {
    if (!loaded) {
        FreeMemory(data);
        return;
    }
    block_.reset(new (std::nothrow) SHARED_DATA_BLOCK(data, size));
    // Without a block nothing else would free the data, and the stream stays without content.
    if (!block_) FreeMemory(data);
}

int32_t PERSISTENT_INPUT_STREAM::Read(void* buffer, uint32_t length) {
    if (!block_) {
        error_ = FILE_READ_FAILED;
        return 0;
    }
    // Seek accepts offsets past the end, so the remainder is held at 0 there. With size 100 and
    // position 90, a request for 20 bytes copies 10; the next returns 0.
    const int64_t left = block_->size > position_ ? block_->size - position_ : 0;
    const uint32_t count = static_cast<int64_t>(length) < left ? length : static_cast<uint32_t>(left);
    if (count) std::memcpy(buffer, static_cast<const uint8_t*>(block_->data) + position_, count);
    position_ += count;
    return static_cast<int32_t>(count);
}

FILE_STREAM* PERSISTENT_INPUT_STREAM::Clone() {
    return new (std::nothrow) PERSISTENT_INPUT_STREAM(block_.get(), position_, error_);
}

int64_t PERSISTENT_INPUT_STREAM::GetSize() { return block_ ? block_->size : 0; }

bool PERSISTENT_INPUT_STREAM::Seek(int64_t offset, int) {
    if (offset < 0) {
        error_ = SEEK_FAILED;
        return false;
    }
    position_ = offset;
    return true;
}

bool PERSISTENT_INPUT_STREAM::IsRangeReady(int64_t, uint32_t) { return true; }

void PERSISTENT_INPUT_STREAM::Fingerprint(HASH128& hash) { hash.MixWord(static_cast<uint32_t>(GetSize())); }

int32_t PERSISTENT_INPUT_STREAM::Write(const void*, uint32_t) { return -1; }
