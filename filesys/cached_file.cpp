/*
 * Serves reads from one chunk in hand, found by splitting the position into a chunk number and an
 * offset within the chunk. Seek only changes these two; the next Read calls LoadChunkInHand, which
 * gets the chunk from the global object cache or, in private mode, refills the stream's own chunk.
 * Both a shared chunk in hand and one looked up for a range check or a prefetch must be released
 * to the cache again. Block reads go through ReadBlock, whose lock keeps the inner stream's seek
 * and read together.
 */
#include "filesys/cached_file.h"

#include <cstring>

#include "basic/debug_logger.h"
#include "basic/hash128.h"
#include "filesys/file_cache.h"
#include "filesys/file_chunk.h"
#include "filesys/rootdir_factory.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"

namespace {

// Prefers the root directory factory's file cache and falls back to the one FILECACHE itself keeps
// or creates.
FILECACHE* SharedFileCache() {
    ROOTDIR_FACTORY* factory = GetRootDirFactory();
    if (factory && factory->GetFileCache()) return factory->GetFileCache();
    return FILECACHE::GetOrCreate();
}

}  // namespace

CACHEDFILE::CACHEDFILE(FILE_STREAM* inner, uint32_t shift, bool notPersisted, bool privateMode)
    : fileCache_(privateMode ? nullptr : SharedFileCache()),
      inner_(inner),
      shift_(shift),
      notPersisted_(notPersisted) {
    if (privateMode) privateChunk_ = new FILECHUNK(1u << shift_, 0);
}

CACHEDFILE::~CACHEDFILE() {
    DropChunkInHand();
    delete privateChunk_;
    delete inner_;
}

// Only a shared chunk is released to the cache; the private one is reused for the next block and
// lives until the destructor.
void CACHEDFILE::DropChunkInHand() {
    if (chunk_ && !privateChunk_) {
        if (CACHE_IMP* cache = GetGlobalCache()) cache->Release(chunk_);
    }
    chunk_ = nullptr;
}

// Index 0 means not yet asked for. The index comes from the inner stream's fingerprint, which is
// how streams over the same file reach the same chunks.
uint32_t CACHEDFILE::FileWord() {
    if (fileIndex_ == 0) {
        HASH128 fingerprint;
        inner_->Fingerprint(fingerprint);
        fileIndex_ = fileCache_->GetFileIndex(fingerprint);
    }
    return fileCache_->MakeFileWord(fileIndex_);
}

void CACHEDFILE::LoadChunkInHand() {
    // A chunk's low id holds only 32 bits of the number, so a chunk numbered 2^32 or above is
    // never taken as a match and is loaded again.
    if (chunk_ && chunk_->GetIdLow() == static_cast<uint32_t>(chunkNumber_) && (chunkNumber_ >> 32) == 0) return;
    DropChunkInHand();
    if (privateChunk_) {
        const uint32_t size = 1u << shift_;
        const int32_t got = ReadBlock(static_cast<int64_t>(chunkNumber_ << shift_), privateChunk_->GetData(), size);
        // A failed read leaves length 0, which Read treats as a short chunk and so as the end of
        // the data.
        privateChunk_->SetLength(got > 0 ? static_cast<uint32_t>(got) : 0);
        privateChunk_->SetId(static_cast<uint32_t>(chunkNumber_), static_cast<uint32_t>(chunkNumber_ >> 32));
        chunk_ = privateChunk_;
        return;
    }
    CACHE_IMP* cache = GetGlobalCache();
    if (!cache || !fileCache_) return;
    if (!notPersisted_ && !fileCache_->IsLoadAttempted()) fileCache_->Load();
    const uint32_t fileWord = FileWord();
    chunk_ = static_cast<FILECHUNK*>(cache->GetObj(static_cast<uint32_t>(chunkNumber_), fileWord, this));
    // Length 0 marks a chunk without data; one that another stream has already filled is used as
    // it is.
    if (chunk_ && chunk_->GetLength() == 0) {
        // A chunk that could not be filled stays empty and ends the read.
        (void)fileCache_->ReadChunk(static_cast<uint32_t>(chunkNumber_), fileWord, chunk_, this);
    }
}

// With chunks of 65536 bytes, a read of 2000 at position 65000 copies 536 bytes, moves to chunk 1
// and copies the other 1464. Fewer bytes than asked for are returned when a short chunk ends the
// data.
int32_t CACHEDFILE::Read(void* buffer, uint32_t length) {
    lastError_ = STREAM_OK;
    LoadChunkInHand();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const uint32_t chunkSize = 1u << shift_;
    int32_t total = 0;
    while (length >= 1) {
        if (!chunk_) {
            lastError_ = FILE_READ_FAILED;
            return -1;
        }
        const uint32_t chunkLength = chunk_->GetLength();
        // Signed, because a Seek may have gone past the data of a short chunk: offset 500 in a
        // chunk of 300 bytes gives -200 instead of wrapping to a huge count.
        const int64_t left = static_cast<int64_t>(chunkLength) - static_cast<int64_t>(positionInChunk_);
        if (left < 0) {
            LOG(file, 1, "CACHEDFILE::Read - BlockSizeLeft < 0, something is not OK...");
            return -1;
        }
        if (left >= length) {
            if (out) std::memcpy(out, chunk_->GetData() + positionInChunk_, length);
            positionInChunk_ += length;
            return total + static_cast<int32_t>(length);
        }
        if (left > 0) {
            if (out) {
                std::memcpy(out, chunk_->GetData() + positionInChunk_, static_cast<size_t>(left));
                out += left;
            }
            positionInChunk_ += static_cast<uint64_t>(left);
            total += static_cast<int32_t>(left);
            length -= static_cast<uint32_t>(left);
        }
        // The file's last chunk ends before the chunk size.
        if (chunkLength < chunkSize) return total;
        ++chunkNumber_;
        positionInChunk_ = 0;
        LoadChunkInHand();
        // Bytes already served are reported as a short read; a chunk that still cannot be had
        // makes the next Read fail.
        if (!chunk_) return total;
    }
    return total;
}

// The clone starts at position 0 with no chunk in hand, whatever the position of this stream.
FILE_STREAM* CACHEDFILE::Clone() {
    FILE_STREAM* innerClone = inner_->Clone();
    if (!innerClone) return nullptr;
    return new CACHEDFILE(innerClone, shift_, notPersisted_, privateChunk_ != nullptr);
}

int64_t CACHEDFILE::GetSize() { return inner_->GetSize(); }

uint32_t CACHEDFILE::GetStreamFlags() {
    const uint32_t flags = inner_->GetStreamFlags();
    return privateChunk_ ? flags : flags | STREAM_FLAG_CACHED;
}

bool CACHEDFILE::Seek(int64_t offset, int origin) {
    int64_t base;
    switch (origin) {
        case SEEK_FROM_START: base = 0; break;
        case SEEK_FROM_CURRENT: base = GetPosition(); break;
        case SEEK_FROM_END: base = GetSize(); break;
        default: lastError_ = SEEK_FAILED; return false;
    }
    const int64_t position = base + offset;
    if (base < 0 || position < 0) {
        lastError_ = SEEK_FAILED;
        return false;
    }
    // With a shift of 16, position 200000 becomes chunk 3 and offset 3392. A move within the same
    // chunk keeps it in hand, so no reload is needed.
    const uint64_t number = static_cast<uint64_t>(position) >> shift_;
    positionInChunk_ = static_cast<uint64_t>(position) & ((1u << shift_) - 1);
    if (number != chunkNumber_) {
        DropChunkInHand();
        chunkNumber_ = number;
    }
    return true;
}

// The parts are added, not combined bitwise: a read that stops exactly at a chunk's end leaves the
// offset equal to the full chunk size.
int64_t CACHEDFILE::GetPosition() { return static_cast<int64_t>((chunkNumber_ << shift_) + positionInChunk_); }

bool CACHEDFILE::IsRangeReady(int64_t offset, uint32_t length) {
    if (privateChunk_) return inner_->IsRangeReady(offset, length);
    CACHE_IMP* cache = GetGlobalCache();
    if (!cache || !fileCache_ || offset < 0) return false;
    if (length == 0) return true;
    const uint32_t fileWord = FileWord();
    // The last byte decides the last chunk: with a shift of 16, one byte at offset 65535 needs
    // only chunk 0, two bytes need chunk 1 as well. Length 0 has no last byte and was answered
    // above.
    const uint64_t last = (static_cast<uint64_t>(offset) + length - 1) >> shift_;
    bool ready = true;
    for (uint64_t number = static_cast<uint64_t>(offset) >> shift_; ready && number <= last; ++number) {
        FILECHUNK* chunk = static_cast<FILECHUNK*>(cache->Find(static_cast<uint32_t>(number), fileWord));
        if (!chunk) return false;
        ready = chunk->GetLength() != 0;
        cache->Release(chunk);
    }
    return ready;
}

void CACHEDFILE::Prefetch(int64_t offset, uint32_t length) {
    if (privateChunk_) return;
    CACHE_IMP* cache = GetGlobalCache();
    if (!cache || !fileCache_ || offset < 0 || length == 0) return;
    const uint32_t fileWord = FileWord();
    const uint64_t last = (static_cast<uint64_t>(offset) + length - 1) >> shift_;
    for (uint64_t number = static_cast<uint64_t>(offset) >> shift_; number <= last; ++number) {
        FILECHUNK* chunk = static_cast<FILECHUNK*>(cache->Find(static_cast<uint32_t>(number), fileWord));
        // The chunk is held while it is filled and released only afterwards.
        if (!chunk) continue;
        // A prefetch that fails leaves the chunk to the read that needs it.
        if (chunk->GetLength() == 0) (void)fileCache_->ReadChunk(static_cast<uint32_t>(number), fileWord, chunk, this);
        cache->Release(chunk);
    }
}

int32_t CACHEDFILE::ReadBlock(int64_t offset, void* buffer, uint32_t size) {
    // The inner stream has a single position, so another block read between the seek and the read
    // would make this one return bytes from the wrong place.
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (!inner_->Seek(offset, SEEK_FROM_START)) return -1;
    return inner_->Read(buffer, size);
}

bool CACHEDFILE::IsReadOnly() { return inner_->IsReadOnly(); }

WSTRING CACHEDFILE::GetName() { return inner_->GetName(); }

void CACHEDFILE::Fingerprint(HASH128& hash) { inner_->Fingerprint(hash); }
