// CACHEDFILE: a read-only stream that reads its inner stream (owned) in
// chunks of 2^shift bytes and serves reads from the chunk in hand.
//
// Normally the chunks are FILECHUNK objects of the file cache, shared
// through the object cache by every stream over the same file (same
// fingerprint), so a block is read from storage once. In private mode the
// stream owns one chunk buffer and keeps nothing else (the file cache reads
// "FILECACHE" that way, in 1 MB blocks).
//
// A stream serves one user at a time; only ReadBlock takes its lock, since
// the file cache and prefetches read blocks through it too.
#pragma once

#include <cstdint>

#include "filesys/file_stream.h"
#include "platform/critical_section.h"

class FILECACHE;
class FILECHUNK;

class CACHEDFILE : public FILE_STREAM {
public:
    // Takes the inner stream over. Not private: the chunks come from the
    // root directory factory's file cache. Not persisted: chunks this
    // stream makes are never written to "FILECACHE", count no change and
    // never trigger its load.
    CACHEDFILE(FILE_STREAM* inner, uint32_t shift, bool notPersisted, bool privateMode);
    ~CACHEDFILE() override;

    int32_t GetError() const override { return lastError_; }
    // -1 with error 6 when the chunk at the position cannot be had (a read
    // failure, or a position at a chunk beyond the end); a read that ends a
    // chunk filled to its size moves to the next chunk number. A null
    // buffer moves the position without copying.
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    // Over a clone of the inner stream, same shift, mark and mode; null
    // when the inner stream cannot be cloned.
    FILE_STREAM* Clone() override;
    bool Truncate() override { return true; }
    int64_t GetSize() override;
    // The inner flags, with 0x10 when backed by the file cache.
    uint32_t GetStreamFlags() override;
    bool IsSeekable() override { return true; }
    // Origins 0, 1 and 2; a position beyond the end is accepted, a negative
    // one or another origin gives error 10.
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override;
    // True when every chunk of the range is present with data. A private
    // stream asks its inner stream.
    bool IsRangeReady(int64_t offset, uint32_t length) override;
    uint32_t GetObjectSize() override { return sizeof(CACHEDFILE); }
    bool IsReadOnly() override;
    WSTRING GetName() override;
    void Fingerprint(HASH128& hash) override;
    // Read-only: nothing is written.
    [[nodiscard]] int32_t Write(const void*, uint32_t) override { return 0; }
    [[nodiscard]] bool Flush() override { return false; }

    // Fills the present chunks of the range that hold no data; absent
    // chunks stay absent. Nothing in private mode.
    void Prefetch(int64_t offset, uint32_t length);
    // Under the lock: seeks the inner stream to offset and reads size
    // bytes; the inner read's result (-1 when the seek fails).
    [[nodiscard]] int32_t ReadBlock(int64_t offset, void* buffer, uint32_t size);

    bool IsNotPersisted() const { return notPersisted_; }
    bool IsPrivate() const { return privateChunk_ != nullptr; }
    uint32_t GetShift() const { return shift_; }

private:
    // Makes sure the chunk of the current chunk number is in hand (it may
    // be null afterwards).
    void LoadChunkInHand();
    void DropChunkInHand();
    // The high word of this file's chunk ids (the file index computed on
    // first need).
    uint32_t FileWord();

    platform::CRITICAL_SECTION lock_;
    FILECACHE* fileCache_;
    FILE_STREAM* inner_;
    const uint32_t shift_;
    uint64_t positionInChunk_ = 0;
    FILECHUNK* chunk_ = nullptr;
    FILECHUNK* privateChunk_ = nullptr;
    uint64_t chunkNumber_ = 0;
    uint32_t fileIndex_ = 0;
    const bool notPersisted_;
    int32_t lastError_ = 0;
};
