/*
 * Serves reads and seeks from a cache entry's memory image, with a position and an error code of
 * its own. Read and a successful Seek move the position; Seek and Write set the error.
 */
#include "drivers/sound/cached_sound_stream.h"

#include <algorithm>
#include <cstring>

#include "basic/hash128.h"
#include "drivers/sound/sound_file_cache.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"

CACHED_SOUND_STREAM::CACHED_SOUND_STREAM(SOUND_CACHE_ENTRY* entry)
    : entry_(entry), data_(entry->GetData()), size_(entry->GetImageSize()) {}

CACHED_SOUND_STREAM::~CACHED_SOUND_STREAM() {
    if (CACHE_IMP* cache = GetGlobalCache()) cache->Release(entry_);
}

int32_t CACHED_SOUND_STREAM::Read(void* buffer, uint32_t length) {
    const int64_t count = std::min<int64_t>(length, size_ - position_);
    if (count <= 0) return 0;
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(count));
    position_ += count;
    return static_cast<int32_t>(count);
}

bool CACHED_SOUND_STREAM::Seek(int64_t offset, int origin) {
    int64_t base;
    switch (origin) {
    case SEEK_FROM_START:
        base = 0;
        break;
    case SEEK_FROM_CURRENT:
        base = position_;
        break;
    case SEEK_FROM_END:
        base = size_;
        break;
    default:
        error_ = SEEK_FAILED;
        return false;
    }
    // The offset is compared with the room on both sides of the base, so base + offset is never
    // computed out of range. With size 100 and position 40, an offset from the current position
    // may be -40 to 60.
    if (offset < -base || offset > size_ - base) {
        error_ = SEEK_FAILED;
        return false;
    }
    error_ = STREAM_OK;
    position_ = base + offset;
    return true;
}

void CACHED_SOUND_STREAM::Fingerprint(HASH128& hash) {
    hash.MixWord(static_cast<uint32_t>(size_));
    hash.MixWord(static_cast<uint32_t>(position_));
}

int32_t CACHED_SOUND_STREAM::Write(const void*, uint32_t) {
    error_ = FILE_WRITE_FAILED;
    return 0;
}
