/*
 * Delivers the uncompressed bytes of one zip entry in order, on top of a ZIP_ENTRY_REF that the
 * stream owns and deletes. Read first empties the look-ahead, then refills it or reads straight
 * into the caller's buffer, and passes the result to check_ before position_ moves on. fill_,
 * position_ and check_ belong together, so a rewind in Seek resets all three along with the entry.
 */
#include "filesys/zip_entry_stream.h"

#include <cstring>

#include "basic/hash128.h"
#include "basic/wide_path.h"
#include "filesys/zip_entry_ref.h"
#include "filesys/zip_rootdir.h"

ZIP_ENTRY_STREAM::ZIP_ENTRY_STREAM(uint64_t size, const CSTRING& name, ZIP_ENTRY_REF* entry, ZIP_ROOTDIR* directory,
                                   uint32_t bits)
    : size_(size), entry_(entry), bits_(bits), directory_(directory), name_(name), check_(entry->GetCrc32(), size) {}

ZIP_ENTRY_STREAM::~ZIP_ENTRY_STREAM() { delete entry_; }

int32_t ZIP_ENTRY_STREAM::Read(void* buffer, uint32_t length) {
    error_ = 0;
    const uint64_t remaining = size_ - position_;
    // Clamped to what is left of the entry, so a read at the end skips the loop with total at 0.
    const uint32_t wanted = length > remaining ? static_cast<uint32_t>(remaining) : length;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (wanted > 0) {
        if (fill_ > 0) {
            const uint32_t take = fill_ < wanted - total ? fill_ : wanted - total;
            std::memcpy(out + total, lookAhead_, take);
            std::memmove(lookAhead_, lookAhead_ + take, fill_ - take);
            fill_ = static_cast<uint16_t>(fill_ - take);
            total += take;
        }
        if (total == wanted) break;
        const uint32_t rest = wanted - total;
        // With 10 bytes held and 40 wanted, the 30 still missing are under DIRECT_READ: the
        // look-ahead is refilled with up to 64 and, if all arrive, the next pass takes 30 and
        // keeps 34.
        if (rest >= DIRECT_READ) {
            const int32_t got = entry_->ReadEntry(out + total, rest);
            // Data that ends before the entry's size is damaged as well.
            if (got <= 0) {
                error_ = FILE_READ_FAILED;
                return -1;
            }
            total += static_cast<uint32_t>(got);
            break;
        }
        // position_ has not moved yet, so total is subtracted as well; this keeps the refill
        // within the entry's size.
        const uint64_t left = size_ - position_ - total;
        const uint32_t refill = left < LOOK_AHEAD ? static_cast<uint32_t>(left) : LOOK_AHEAD;
        const int32_t got = entry_->ReadEntry(lookAhead_, refill);
        if (got <= 0) {
            error_ = FILE_READ_FAILED;
            return -1;
        }
        fill_ = static_cast<uint16_t>(got);
    }
    if (!check_.Deliver(position_, out, total)) {
        error_ = FILE_READ_FAILED;
        return -1;
    }
    position_ += total;
    return static_cast<int32_t>(total);
}

FILE_STREAM* ZIP_ENTRY_STREAM::Clone() {
    // The copy needs its own reference, since one handle and its decompression state cannot serve
    // two read positions.
    ZIP_ENTRY_REF* entry = new ZIP_ENTRY_REF(directory_, entry_->GetEntryOffset());
    if (!entry->Read() || !entry->OpenEntry()) {
        delete entry;
        return nullptr;
    }
    return new ZIP_ENTRY_STREAM(size_, name_, entry, directory_, bits_);
}

bool ZIP_ENTRY_STREAM::Seek(int64_t offset, int origin) {
    if ((origin == SEEK_FROM_START && offset >= 0 && static_cast<uint64_t>(offset) == position_) ||
        (origin == SEEK_FROM_CURRENT && offset == 0)) {
        return true;
    }
    if (origin == SEEK_FROM_START && offset == 0) {
        // A rewind decompresses the entry again from its start.
        entry_->CloseEntry();
        fill_ = 0;
        position_ = 0;
        check_.Restart();
        if (!entry_->OpenEntry()) {
            error_ = SEEK_FAILED;
            return false;
        }
        return true;
    }
    error_ = SEEK_FAILED;
    return false;
}

bool ZIP_ENTRY_STREAM::IsRangeReady(int64_t, uint32_t) { return true; }

WSTRING ZIP_ENTRY_STREAM::GetName() {
    return PathCombineUtf8(directory_ ? directory_->GetArchiveName() : WSTRING(), name_);
}

void ZIP_ENTRY_STREAM::Fingerprint(HASH128& hash) {
    hash.MixWord(static_cast<uint32_t>(size_));
    hash.MixWord(entry_->GetCrc32());
}

int32_t ZIP_ENTRY_STREAM::Write(const void*, uint32_t) { return -1; }
