// CACHED_SOUND_STREAM: a read-only memory stream over the image of a
// cached sound file. The stream holds one reference to the cache entry
// that owns the image and gives it back when destroyed, so the image
// lives as long as the stream.
#pragma once

#include <cstdint>

#include "filesys/memory_image_stream.h"

class SOUND_CACHE_ENTRY;

class CACHED_SOUND_STREAM : public MEMORY_IMAGE_STREAM {
public:
    // Takes over one reference to entry, whose image it reads.
    explicit CACHED_SOUND_STREAM(SOUND_CACHE_ENTRY* entry);
    // Gives the reference back to the object cache.
    ~CACHED_SOUND_STREAM() override;
    CACHED_SOUND_STREAM(const CACHED_SOUND_STREAM&) = delete;
    CACHED_SOUND_STREAM& operator=(const CACHED_SOUND_STREAM&) = delete;

    uint32_t GetObjectSize() override { return sizeof(CACHED_SOUND_STREAM); }

private:
    SOUND_CACHE_ENTRY* entry_;
};
