/*
 * Serves reads, seeks and line scans from one contiguous buffer that the stream itself does not
 * write to. Load drains a source into a new buffer and passes it to the private constructor; the
 * two-argument constructor takes over a caller's buffer, and the borrowing one merely points at
 * it. Reads and line scans move position_ forward between 0 and size_, so size_ - position_ is
 * what remains. Seek clears or sets error_, and Write sets it.
 */
#include "filesys/memory_image_stream.h"

#include <cstring>
#include <new>
#include <utility>

#include "basic/hash128.h"
#include "basic/memory.h"

MEMORY_IMAGE_STREAM* MEMORY_IMAGE_STREAM::Load(FILE_STREAM* source, int32_t* error) {
    if (error != nullptr) *error = 0;
    if (source == nullptr) {
        if (error != nullptr) *error = FILE_READ_FAILED;
        return nullptr;
    }
    const int64_t size = source->GetSize();
    OWNED_BUFFER data;
    bool loaded = false;
    if (size >= 0 && size <= INT32_MAX) {
        // One byte at least, so that an empty file has a buffer too.
        data.reset(static_cast<uint8_t*>(AllocMemory(size > 0 ? static_cast<size_t>(size) : 1)));
        if (data != nullptr) {
            const int32_t got = size > 0 ? source->Read(data.get(), static_cast<uint32_t>(size)) : 0;
            // Bytes the source did not deliver are never served.
            loaded = got == size;
        }
    }
    // Asked before the delete, as the source is gone afterwards; the image goes on giving the same
    // answer.
    const bool readOnly = source->IsReadOnly();
    delete source;
    MEMORY_IMAGE_STREAM* image = nullptr;
    // The buffer stays with `data` unless the stream is made.
    if (loaded) image = new (std::nothrow) MEMORY_IMAGE_STREAM(std::move(data), size, readOnly);
    if (image == nullptr && error != nullptr) *error = FILE_READ_FAILED;
    return image;
}

void MEMORY_IMAGE_STREAM::FREE_BUFFER::operator()(uint8_t* data) const { FreeMemory(data); }

MEMORY_IMAGE_STREAM::MEMORY_IMAGE_STREAM(uint8_t* data, int64_t size)
    : MEMORY_IMAGE_STREAM(OWNED_BUFFER(data), size, true) {}

// Members are initialized in declaration order: owned_ has the buffer before data_ takes its
// pointer, and size_ can then test data_. A null buffer or a negative size gives an empty stream.
MEMORY_IMAGE_STREAM::MEMORY_IMAGE_STREAM(OWNED_BUFFER data, int64_t size, bool readOnly)
    : readOnly_(readOnly),
      owned_(std::move(data)),
      data_(owned_.get()),
      size_(data_ != nullptr && size > 0 ? size : 0) {}

// owned_ stays null here, so the destructor frees nothing.
MEMORY_IMAGE_STREAM::MEMORY_IMAGE_STREAM(BORROWED_BUFFER buffer)
    : readOnly_(true), data_(buffer.data), size_(buffer.data != nullptr && buffer.size > 0 ? buffer.size : 0) {}

MEMORY_IMAGE_STREAM::~MEMORY_IMAGE_STREAM() = default;

int32_t MEMORY_IMAGE_STREAM::Read(void* buffer, uint32_t length) {
    int64_t n = size_ - position_;
    if (n > length) n = length;
    // The count is answered as int32_t, so one call delivers at most INT32_MAX bytes.
    if (n > INT32_MAX) n = INT32_MAX;
    if (n <= 0) return 0;
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
    position_ += n;
    return static_cast<int32_t>(n);
}

// An origin other than current or end counts from the start. With size 10, offset -3 from the end
// lands on 7, while 1 from the end is refused and leaves position_ as it was.
bool MEMORY_IMAGE_STREAM::Seek(int64_t offset, int origin) {
    error_ = 0;
    int64_t target = offset;
    if (origin == SEEK_FROM_CURRENT) {
        target = position_ + offset;
    } else if (origin == SEEK_FROM_END) {
        target = size_ + offset;
    }
    if (target < 0 || target > size_) {
        error_ = SEEK_FAILED;
        return false;
    }
    position_ = target;
    return true;
}

int32_t MEMORY_IMAGE_STREAM::ReadLine(CSTRING& line) {
    if (position_ >= size_) return -1;
    const int64_t start = position_;
    // For "ab\r\ncd" the scan stops at 2, the position passes CR and LF to reach 4, and the answer
    // is 2. The next call answers 2 for "cd", and the one after that -1.
    int64_t end = start;
    while (end < size_ && data_[end] != 0 && data_[end] != '\n' && data_[end] != '\r') ++end;
    line.AssignChars(reinterpret_cast<const char*>(data_ + start), static_cast<int32_t>(end - start));
    if (end < size_) {
        position_ = end + 1;
        if (position_ < size_ && (data_[position_] == '\n' || data_[position_] == '\r')) ++position_;
    } else {
        position_ = size_;
    }
    const int32_t length = line.GetLength();
    return position_ == size_ && length == 0 ? -1 : length;
}

int32_t MEMORY_IMAGE_STREAM::ReadLineW(WSTRING& line) {
    auto unitAt = [this](int64_t at) -> char16_t {
        return static_cast<char16_t>(data_[at] | (data_[at + 1] << 8));
    };
    // Whole units only: an odd last byte is never part of a line.
    const int64_t end = size_ - (size_ - position_) % 2;
    if (position_ + 2 > end) {
        position_ = size_;
        return -1;
    }
    if (unitAt(position_) == 0xFEFF) position_ += 2;
    const int64_t start = position_;
    int64_t at = start;
    while (at + 2 <= end && unitAt(at) != u'\n' && unitAt(at) != u'\r') at += 2;
    const int32_t units = static_cast<int32_t>((at - start) / 2);
    // Copied bytewise: a line may start at an odd address.
    char16_t* text = line.GetBuffer(units);
    if (text != nullptr) {
        std::memcpy(text, data_ + start, static_cast<size_t>(units) * 2);
        line.ReleaseBuffer(units);
    }
    if (at + 2 <= end) {
        position_ = at + 2;
        if (position_ + 2 <= end && (unitAt(position_) == u'\n' || unitAt(position_) == u'\r')) position_ += 2;
        // An odd last byte would keep position_ below size_; jumping over it lets the end test
        // below work. With size 7 read from 0, end is 6 and the position goes from 6 to 7.
        if (position_ >= end) position_ = size_;
    } else {
        position_ = size_;
    }
    const int32_t length = line.GetLength();
    return position_ == size_ && length == 0 ? -1 : length;
}

void MEMORY_IMAGE_STREAM::Fingerprint(HASH128& hash) {
    hash.MixWord(static_cast<uint32_t>(size_));
    hash.MixWord(static_cast<uint32_t>(position_));
}

int32_t MEMORY_IMAGE_STREAM::Write(const void*, uint32_t) {
    error_ = FILE_WRITE_FAILED;
    return 0;
}
