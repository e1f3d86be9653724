// CACHED_SOUND_STREAM: a read-only stream over the memory image of a
// cached sound file. The stream holds one reference to the cache entry
// that owns the image and gives it back when destroyed, so the image
// lives as long as the stream.
#pragma once

#include <cstdint>

#include "filesys/file_stream.h"

class SOUND_CACHE_ENTRY;

class CACHED_SOUND_STREAM : public FILE_STREAM {
public:
    // Takes over one reference to entry, whose image it reads.
    explicit CACHED_SOUND_STREAM(SOUND_CACHE_ENTRY* entry);
    // Gives the reference back to the object cache.
    ~CACHED_SOUND_STREAM() override;
    CACHED_SOUND_STREAM(const CACHED_SOUND_STREAM&) = delete;
    CACHED_SOUND_STREAM& operator=(const CACHED_SOUND_STREAM&) = delete;

    int32_t GetError() const override { return error_; }
    // Up to length bytes from the position; 0 at the end.
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    [[nodiscard]] bool Truncate() override { return false; }
    int64_t GetSize() override { return size_; }
    uint32_t GetStreamFlags() override { return STREAM_FLAG_MEMORY_IMAGE; }
    bool IsSeekable() override { return true; }
    // To a target from 0 to the size; anything else fails with error 10
    // and keeps the position.
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return position_; }
    bool IsReadOnly() override { return true; }
    void Fingerprint(HASH128& hash) override;
    // Error 7.
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    [[nodiscard]] bool Flush() override { return false; }

private:
    SOUND_CACHE_ENTRY* entry_;
    const uint8_t* data_;
    int64_t size_;
    int64_t position_ = 0;
    int32_t error_ = 0;
};
