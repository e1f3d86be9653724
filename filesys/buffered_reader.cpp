/*
 * Serves values, byte ranges and texts from one buffer refilled from the owned stream a block at a
 * time, and writes the matching padded 16-bit texts. Reads use Fill or Refill to get bytes between
 * cursor and end, and Advance then moves the cursor and the offset together, because the offset
 * decides whether a 16-bit text has padding. Once the stream fails or ends, the ok flag stays
 * clear and later reads return at once.
 */
#include "filesys/buffered_reader.h"

#include <cstring>
#include <vector>

#include "basic/memory.h"
#include "filesys/file_stream.h"

STREAM_HOLDER::~STREAM_HOLDER() { delete stream_; }

// A block size of 0 becomes 1, since Read divides by it. The 33 spare bytes leave Refill room
// behind a full block: with blocks of 4096 the buffer holds 4129, so 4096 unread bytes at an odd
// front still leave 32.
BUFFERED_READER::BUFFERED_READER(FILE_STREAM* stream, uint32_t blockSize)
    : STREAM_HOLDER(stream), blockSize_(blockSize ? blockSize : 1), capacity_(blockSize_ + 33) {
    buffer_ = static_cast<uint8_t*>(AllocMemory(capacity_));
    cursor_ = end_ = buffer_;
    if (!stream_) ok_ = false;
}

BUFFERED_READER::~BUFFERED_READER() { FreeMemory(buffer_); }

void BUFFERED_READER::Advance(uint32_t n) {
    cursor_ += n;
    offset_ += n;
}

bool BUFFERED_READER::Refill() {
    // The unread bytes move to the front, to an address of the same parity
    // as the stream offset they stand for.
    const uint32_t unread = Unread();
    uint8_t* front = buffer_ + (offset_ & 1);
    if (cursor_ != front) std::memmove(front, cursor_, unread);
    cursor_ = front;
    end_ = front + unread;
    const uint32_t room = static_cast<uint32_t>(buffer_ + capacity_ - end_);
    const uint32_t ask = room < blockSize_ ? room : blockSize_;
    const int32_t got = ask ? stream_->Read(end_, ask) : 0;
    if (got <= 0) {
        ok_ = false;
        return false;
    }
    end_ += got;
    return true;
}

bool BUFFERED_READER::Fill(uint32_t n) {
    if (!ok_) return false;
    // One byte above the block size is let through, so ReadUInt16 works even with blocks of 1.
    if (n > blockSize_ + 1) {
        // Larger than a block: more than the buffer is meant for.
        ok_ = false;
        return false;
    }
    while (Unread() < n) {
        if (!Refill()) return false;
    }
    return true;
}

// Takes the unread bytes first, then whole blocks straight into destination, then the rest through
// the buffer. With blocks of 4096, 100 unread bytes and a length of 10000, that is 100, 8192 and
// 1708. After a failure destination may hold part of the data.
bool BUFFERED_READER::Read(void* destination, uint32_t length) {
    if (!ok_) return false;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint32_t buffered = Unread() < length ? Unread() : length;
    if (buffered) std::memcpy(out, cursor_, buffered);
    Advance(buffered);
    out += buffered;
    uint32_t rest = length - buffered;
    const uint32_t direct = rest - rest % blockSize_;
    uint32_t done = 0;
    while (done < direct) {
        const int32_t got = stream_->Read(out + done, direct - done);
        if (got <= 0) {
            ok_ = false;
            return false;
        }
        done += static_cast<uint32_t>(got);
    }
    // The direct bytes bypass the cursor, so the offset is moved by hand to keep its parity right.
    offset_ += direct;
    out += direct;
    rest -= direct;
    if (rest) {
        if (!Fill(rest)) return false;
        std::memcpy(out, cursor_, rest);
        Advance(rest);
    }
    return ok_;
}

uint16_t BUFFERED_READER::ReadUInt16() {
    if (!Fill(2)) return 0;
    const uint16_t value = static_cast<uint16_t>(cursor_[0] | (cursor_[1] << 8));
    Advance(2);
    return value;
}

void BUFFERED_READER::ReadCString(CSTRING* out) {
    std::vector<char> kept;
    if (!ok_) {
        *out = CSTRING();
        return;
    }
    for (;;) {
        if (Unread() == 0 && (!ok_ || !Refill())) break;
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(cursor_, 0, Unread()));
        const uint32_t count = zero ? static_cast<uint32_t>(zero - cursor_) : Unread();
        // Only the kept part is limited: a text of 1500 characters gives its first 1023, yet all
        // 1500 and the zero are consumed, so the next read starts behind it.
        const uint32_t room = static_cast<uint32_t>(MAX_TEXT) - static_cast<uint32_t>(kept.size());
        kept.insert(kept.end(), cursor_, cursor_ + (count < room ? count : room));
        Advance(count);
        if (zero) {
            Advance(1);
            break;
        }
    }
    *out = CSTRING::ConstructFromChars(kept.data(), static_cast<int32_t>(kept.size()));
}

void BUFFERED_READER::ReadWString(WSTRING* out) {
    if (!ok_) return;
    if (offset_ & 1) {
        if (!Fill(1)) return;
        Advance(1);
    }
    std::vector<char16_t> kept;
    for (;;) {
        // A single byte left at the end of a block stays unread and is joined with the next block.
        // If the stream ends here, the units kept so far are still delivered.
        if (Unread() < 2 && !Fill(2)) break;
        bool ended = false;
        while (Unread() >= 2) {
            const char16_t unit = static_cast<char16_t>(cursor_[0] | (cursor_[1] << 8));
            Advance(2);
            if (unit == 0) {
                ended = true;
                break;
            }
            if (kept.size() < static_cast<size_t>(MAX_TEXT)) kept.push_back(unit);
        }
        if (ended) break;
    }
    *out = WSTRING::ConstructFromChars(kept.data(), static_cast<int32_t>(kept.size()));
}

// Two units written at position 5 become one zero byte and six text bytes, ending at 12. A null
// text is written as an empty one.
void StreamWriteWString(STREAM_WRITER& writer, const char16_t* text) {
    FILE_STREAM* stream = writer.GetStream();
    if (!stream) {
        writer.SetOk(false);
        return;
    }
    if (writer.IsOk() && (stream->GetPosition() & 1)) {
        const uint8_t zero = 0;
        writer.SetOk(stream->Write(&zero, 1) == 1);
    }
    if (!writer.IsOk()) return;
    std::vector<uint8_t> bytes;
    const char16_t* unit = text ? text : u"";
    for (;; ++unit) {
        bytes.push_back(static_cast<uint8_t>(*unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(*unit >> 8));
        if (*unit == 0) break;
    }
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    writer.SetOk(stream->Write(bytes.data(), size) == static_cast<int32_t>(size));
}
