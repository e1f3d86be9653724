#include "filesys/buffered_reader.h"

#include <cstring>
#include <vector>

#include "filesys/file_stream.h"

STREAM_HOLDER::~STREAM_HOLDER() { delete stream_; }

BUFFERED_READER::BUFFERED_READER(FILE_STREAM* stream, uint32_t blockSize)
    : STREAM_HOLDER(stream), blockSize_(blockSize == 0 ? 1 : blockSize) {
    capacity_ = blockSize_ + 33;
    buffer_ = new uint8_t[capacity_];
    if (!stream_) ok_ = false;
}

BUFFERED_READER::~BUFFERED_READER() { delete[] buffer_; }

bool BUFFERED_READER::ReadMore() {
    const uint32_t unread = Unread();
    const uint32_t front = cursor_ & 1u;
    if (cursor_ != front) {
        std::memmove(buffer_ + front, buffer_ + cursor_, unread);
        cursor_ = front;
        end_ = front + unread;
    }
    uint32_t room = capacity_ - end_;
    if (room > blockSize_) room = blockSize_;
    if (room == 0) return false;
    const int32_t got = stream_->Read(buffer_ + end_, room);
    if (got <= 0) {
        ok_ = false;
        return false;
    }
    end_ += static_cast<uint32_t>(got);
    return true;
}

bool BUFFERED_READER::Fill(uint32_t n) {
    if (!ok_) return false;
    if (Unread() >= n) return true;
    // More than the buffer can ever hold behind the parity byte.
    if (n > capacity_ - 1) return false;
    while (Unread() < n) {
        if (!ReadMore()) return false;
    }
    return true;
}

bool BUFFERED_READER::Read(void* destination, uint32_t length) {
    if (!ok_) return false;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t take = Unread() < length ? Unread() : length;
    std::memcpy(out, buffer_ + cursor_, take);
    cursor_ += take;
    out += take;
    uint32_t rest = length - take;
    if (rest == 0) return true;
    if (rest >= blockSize_) {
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
        out += direct;
        rest -= direct;
        // The buffer is empty; the next byte's offset has the parity of
        // everything consumed so far, which the cursor must keep.
        cursor_ = end_ = (cursor_ + direct) & 1u;
    }
    if (rest == 0) return true;
    if (!Fill(rest)) return false;
    std::memcpy(out, buffer_ + cursor_, rest);
    cursor_ += rest;
    return ok_;
}

uint16_t BUFFERED_READER::ReadUInt16() {
    if (!Fill(2)) return 0;
    const uint16_t value = static_cast<uint16_t>(buffer_[cursor_] | (buffer_[cursor_ + 1] << 8));
    cursor_ += 2;
    return value;
}

uint32_t BUFFERED_READER::ReadUInt32() {
    if (!Fill(4)) return 0;
    const uint8_t* p = buffer_ + cursor_;
    const uint32_t value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    cursor_ += 4;
    return value;
}

void BUFFERED_READER::ReadCString(CSTRING& out) {
    std::vector<char> kept;
    while (ok_) {
        if (Unread() == 0 && !ReadMore()) break;
        const uint8_t* start = buffer_ + cursor_;
        const uint32_t unread = Unread();
        const void* zero = std::memchr(start, 0, unread);
        const uint32_t span = zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - start) : unread;
        for (uint32_t i = 0; i < span && kept.size() < static_cast<size_t>(MAX_TEXT); ++i) {
            kept.push_back(static_cast<char>(start[i]));
        }
        cursor_ += span;
        if (zero) {
            ++cursor_;
            break;
        }
    }
    out = CSTRING::ConstructFromChars(kept.data(), static_cast<int32_t>(kept.size()));
}

void BUFFERED_READER::ReadWString(WSTRING& out) {
    if ((cursor_ & 1u) != 0) {
        if (!Fill(1)) return;
        ++cursor_;
    }
    std::vector<char16_t> kept;
    while (ok_) {
        if (Unread() < 2 && !Fill(2)) break;
        bool ended = false;
        while (Unread() >= 2) {
            const char16_t unit = static_cast<char16_t>(buffer_[cursor_] | (buffer_[cursor_ + 1] << 8));
            cursor_ += 2;
            if (unit == 0) {
                ended = true;
                break;
            }
            if (kept.size() < static_cast<size_t>(MAX_TEXT)) kept.push_back(unit);
        }
        if (ended) break;
    }
    out = WSTRING::ConstructFromChars(kept.data(), static_cast<int32_t>(kept.size()));
}

bool STREAM_WRITER::Write(const void* data, uint32_t length) {
    if (!ok_) return false;
    ok_ = stream_->Write(data, length) == static_cast<int32_t>(length);
    return ok_;
}

bool StreamWriteWString(STREAM_WRITER& writer, const char16_t* text) {
    if (!writer.IsOk()) return false;
    const int64_t position = writer.GetStream()->GetPosition();
    if (position >= 0 && (position & 1) != 0) {
        const uint8_t zero = 0;
        writer.Write(&zero, 1);
    }
    size_t length = 0;
    if (text) {
        while (text[length] != 0) ++length;
    }
    std::vector<uint8_t> bytes((length + 1) * 2, 0);
    for (size_t i = 0; i < length; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return writer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}
