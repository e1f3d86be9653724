// SOUND_BUFFER_POOL: where every sound buffer comes from. One arena, made
// when the sound graph is built, is cut into blocks by best fit, split and
// merged again on release, so the audio path does not touch the general
// allocator in the common case. When nothing in the arena fits (or there
// is no arena) a block comes from the program's heap and goes back there.
//
// Every block starts with a block header; a buffer is the block's usable
// part: its SOUND_BUFFER header, then the samples. Both headers are
// multiples of 16 bytes, so samples stay aligned. Alloc, Free and Realloc
// are serialised by the pool's lock; buffers are used from the sound
// thread, the output device's thread and speech engine threads.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/sound/sound_buffer.h"
#include "platform/critical_section.h"

class SOUND_FORMAT;

class SOUND_BUFFER_POOL {
public:
    // Bytes of a block header and of a buffer header.
    static const int32_t BLOCK_HEADER_SIZE;
    static const int32_t BUFFER_HEADER_SIZE;

    SOUND_BUFFER_POOL() = default;
    // Frees the arena. Blocks still in use from the heap stay their
    // owners' to release first.
    ~SOUND_BUFFER_POOL();
    SOUND_BUFFER_POOL(const SOUND_BUFFER_POOL&) = delete;
    SOUND_BUFFER_POOL& operator=(const SOUND_BUFFER_POOL&) = delete;

    // The device format, for data buffers of the default length.
    void SetDeviceFormat(int32_t channels, int32_t bytesPerSample, int32_t rate, int32_t bufferSize);
    // Makes the arena of bytes (down to a multiple of 16) as one free
    // block; none when that is less than one block header. Called once,
    // before the first allocation.
    void CreateArena(int32_t bytes);

    // A data buffer of bytes rounded down to whole frames, the samples
    // copied from copyFrom when given. bytes -1: the format's frames per
    // buffer, or when that is 0 the length of a device buffer converted to
    // the format's rate: (rate × device buffer size) ÷ (device rate ×
    // device bytes per sample × device channels), unsigned in 64 bits, 0
    // when the device format is not set. Other negative counts give an
    // empty buffer; no buffer holds more than INT32_MAX − 4096 bytes.
    SOUND_BUFFER_OWNER AllocData(const SOUND_FORMAT* format, const void* copyFrom, int32_t bytes);
    // A control message of the kind, without payload.
    SOUND_BUFFER_OWNER AllocControl(int32_t kind);
    // Sets a data buffer's length: count bytes when unit is 1, else count
    // frames. The buffer may move; the owner then holds the new address,
    // which is also the result. The samples kept are the old ones up to
    // the shorter length.
    SOUND_BUFFER* Resize(SOUND_BUFFER_OWNER& buffer, int32_t count, int32_t unit);
    // The buffer whose data pointer this is.
    static SOUND_BUFFER* HeaderOf(void* data);
    // Gives a buffer's block back (buffers release themselves through
    // this); the tag is for diagnostics only.
    void Release(SOUND_BUFFER* buffer, int32_t tag);

    // Raw blocks: at least bytes usable bytes, 16-byte aligned.
    void* Alloc(int32_t bytes);
    void Free(void* block);
    int32_t BlockSize(const void* block) const;
    // Keeps a block that is large enough; grows one in the arena into a
    // free next neighbour; otherwise moves the contents to a new block.
    void* Realloc(void* block, int32_t bytes);

    // Diagnostics: blocks in use, the arena's bytes (0 without one), the
    // sizes of the free blocks in free-list order, whether a block came
    // from the heap.
    int32_t GetInUseCount();
    int32_t GetArenaSize() const { return arenaSize_; }
    std::vector<int32_t> GetFreeBlockSizes();
    bool IsHeapBlock(const void* block) const;

private:
    struct BLOCK;

    static BLOCK* BlockOf(const void* usable);
    void LinkFree(BLOCK* block);
    void UnlinkFree(BLOCK* block);

    platform::CRITICAL_SECTION lock_;
    int32_t deviceChannels_ = 0;
    int32_t deviceBytesPerSample_ = 0;
    int32_t deviceRate_ = 0;
    int32_t deviceBufferSize_ = 0;
    int32_t inUse_ = 0;
    void* arena_ = nullptr;  // from the program's heap
    int32_t arenaSize_ = 0;
    BLOCK* freeHead_ = nullptr;
};
