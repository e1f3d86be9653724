/*
 * Splits escaped text into semicolon-separated fields and builds such text with the matching
 * escapes. TEXT_BUFFER reads characters of 2 or 4 bytes from one block: Attach sets the extent of
 * the data, NextField unescapes the next field in place, and the Take functions, ToNarrow or
 * NextToken read it before the following NextField. In line mode the end of a line leaves further
 * fields empty until SkipRestOfLine opens the next line. WCHAR_RANGE collects output in storage
 * lent to it and moves to the heap when that is full.
 */
#include "basic/field_text.h"

#include "basic/memory.h"

#include <cstring>

namespace {

// The character a backslash followed by ch stands for.
uint32_t Unescape(uint32_t ch) {
    // Undoes AppendEscaped; an escaped quote, semicolon or backslash takes the default branch and
    // stands for itself.
    switch (ch) {
        case u'n': return u'\n';
        case u'r': return u'\r';
        case u'0': return 0;
        case u'B': return 0xFEFF;
        default: return ch;
    }
}

}  // namespace

// --- TEXT_BUFFER ---

TEXT_BUFFER::TEXT_BUFFER(int32_t capacity, uint32_t options)
    : lineMode_((options & LINE_MODE) != 0), crlfMode_((options & CRLF) != 0) {
    if (capacity > 0) {
        // Rounds the byte count up to a multiple of 4: 5 becomes 8, and 12 bytes are allocated.
        // The sum is done in 64 bits so that adding 3 cannot overflow.
        capacity_ = static_cast<int32_t>((static_cast<int64_t>(capacity) + 3) & ~int64_t(3));
        // Four bytes more for the terminator after the data.
        const size_t size = static_cast<size_t>(capacity_) + 4;
        storage_ = static_cast<uint8_t*>(AllocMemory(size));
        std::memset(storage_, 0, size);
        dataEnd_ = capacity_ / 2;
    }
    lineEnded_ = storage_ == nullptr || (options & SKIP_FIRST_LINE) != 0;
}

TEXT_BUFFER::~TEXT_BUFFER() { FreeMemory(storage_); }

// The index is not checked: storage must exist, and dataEnd_, where the terminator stands, is the
// highest valid index.
uint32_t TEXT_BUFFER::Get(int32_t index) const {
    if (wide32_) {
        uint32_t ch;
        std::memcpy(&ch, storage_ + static_cast<size_t>(index) * 4, 4);
        return ch;
    }
    uint16_t ch;
    std::memcpy(&ch, storage_ + static_cast<size_t>(index) * 2, 2);
    return ch;
}

void TEXT_BUFFER::Set(int32_t index, uint32_t ch) {
    if (wide32_) {
        std::memcpy(storage_ + static_cast<size_t>(index) * 4, &ch, 4);
    } else {
        const auto unit = static_cast<uint16_t>(ch);
        std::memcpy(storage_ + static_cast<size_t>(index) * 2, &unit, 2);
    }
}

void TEXT_BUFFER::Attach(int32_t dataBytes, bool wide32) {
    if (!storage_) return;
    if (dataBytes < 0) dataBytes = 0;
    if (dataBytes > capacity_) dataBytes = capacity_;
    wide32_ = wide32;
    const int32_t width = wide32 ? 4 : 2;
    // A partial last character is dropped: 7 bytes give 3 characters of 2 bytes. At full capacity
    // the terminator falls in the 4 spare bytes, which hold even the wide form.
    dataEnd_ = dataBytes / width;
    Set(dataEnd_, 0);
    fieldStart_ = 0;
    readPos_ = 0;
    fieldEnd_ = dataEnd_;
}

void TEXT_BUFFER::NextField() {
    // After the line has ended every further field is empty, also the
    // whole-data field that Attach leaves.
    if (lineEnded_) {
        fieldStart_ = fieldEnd_;
        return;
    }
    fieldStart_ = readPos_;
    // Unescaping can only shorten the text, so write does not pass read and the field is rewritten
    // in place. For a\;b;c the escaped semicolon is stored as plain text: the field becomes a;b
    // with write at 3, while read stops at 5, on the c.
    int32_t write = fieldStart_;
    int32_t read = readPos_;
    while (read < dataEnd_) {
        uint32_t ch = Get(read);
        if (ch == u';') {
            ++read;
            break;
        }
        if (lineMode_) {
            if (ch == u'\n') {
                ++read;
                if (crlfMode_ && read < dataEnd_ && Get(read) == u'\r') ++read;
                lineEnded_ = true;
                break;
            }
            // A carriage return without a newline after it stays part of the field.
            if (crlfMode_ && ch == u'\r' && read + 1 < dataEnd_ && Get(read + 1) == u'\n') {
                read += 2;
                lineEnded_ = true;
                break;
            }
        }
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (ch == u'\\' && read + 1 < dataEnd_) {
            ch = Unescape(Get(read + 1));
            read += 2;
        } else {
            ++read;
        }
        Set(write++, ch);
    }
    // Overwrites a character already read or, when the data ran out, may fall on index dataEnd_.
    Set(write, 0);
    fieldEnd_ = write;
    readPos_ = read;
}

void TEXT_BUFFER::SkipRestOfLine() {
    // When NextField has already ended the line, readPos_ stands on the next one, and just the
    // flag needs clearing.
    if (!lineEnded_) {
        int32_t read = readPos_;
        while (read < dataEnd_) {
            const uint32_t ch = Get(read);
            // Steps over the escaped character too, so an escaped newline does not end the line. A
            // trailing backslash carries read one past the data, which the clamp below corrects.
            if (ch == u'\\') {
                read += 2;
                continue;
            }
            ++read;
            if (ch == u'\n') {
                if (read < dataEnd_ && Get(read) == u'\r') ++read;
                break;
            }
        }
        readPos_ = read < dataEnd_ ? read : dataEnd_;
    }
    // Without storage there is nothing to read, on any line.
    lineEnded_ = storage_ == nullptr;
}

CSTRING TEXT_BUFFER::TakeString() {
    const int32_t n = fieldEnd_ - fieldStart_;
    if (n <= 0) return CSTRING();
    CSTRING text = CSTRING::ConstructBuffer(n);
    char* out = text.GetBuffer(n);
    // Keeps the low byte of each character, which restores what AppendBytes widened: 0xFFE9 gives
    // 0xE9 again.
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<char>(Get(fieldStart_ + i) & 0xFF);
    text.ReleaseBuffer(n);
    // Marks the field as consumed, so taking it a second time gives an empty string.
    fieldStart_ = fieldEnd_;
    return text;
}

WSTRING TEXT_BUFFER::TakeWString() {
    const int32_t n = fieldEnd_ - fieldStart_;
    if (n <= 0) return WSTRING();
    WSTRING text = WSTRING::ConstructBuffer(n);
    char16_t* out = text.GetBuffer(n);
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(Get(fieldStart_ + i));
    text.ReleaseBuffer(n);
    fieldStart_ = fieldEnd_;
    return text;
}

void TEXT_BUFFER::ToNarrow(char* destination, char* destinationEnd) const {
    if (!destination || destinationEnd <= destination) return;
    // One byte is kept for the terminator: a 4-byte destination takes 3 characters, and a longer
    // field is cut. The field is not consumed.
    const int64_t room = destinationEnd - destination - 1;
    int32_t n = fieldEnd_ - fieldStart_;
    if (n > room) n = static_cast<int32_t>(room);
    for (int32_t i = 0; i < n; ++i) destination[i] = static_cast<char>(Get(fieldStart_ + i) & 0xFF);
    destination[n < 0 ? 0 : n] = 0;
}

CSTRING_REF TEXT_BUFFER::NextToken(char32_t separator) {
    // A null pointer marks the end, whereas an empty token points into the buffer with length 0.
    // With a comma as separator, a,,b gives a, an empty token and b, but a trailing comma adds no
    // token.
    if (fieldEnd_ <= fieldStart_) return CSTRING_REF(nullptr, 0);
    int32_t stop = fieldStart_;
    while (stop < fieldEnd_ && Get(stop) != static_cast<uint32_t>(separator)) ++stop;
    const int32_t n = stop - fieldStart_;
    // Narrow byte i lands at or before the character it comes from, so the
    // text is rewritten front to back without overtaking itself.
    char* out = reinterpret_cast<char*>(storage_ + static_cast<size_t>(fieldStart_) * (wide32_ ? 4 : 2));
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<char>(Get(fieldStart_ + i) & 0xFF);
    out[n] = 0;
    fieldStart_ = stop < fieldEnd_ ? stop + 1 : fieldEnd_;
    return CSTRING_REF(out, n);
}

// --- WCHAR_RANGE ---

WCHAR_RANGE::WCHAR_RANGE(char16_t* inlineStorage, int32_t inlineCapacity)
    : end_(inlineStorage), begin_(inlineStorage), capacity_(inlineCapacity > 0 ? inlineCapacity : 0), inline_(inlineStorage) {}

WCHAR_RANGE::~WCHAR_RANGE() {
    // Inline storage belongs to whoever passed it in, so just a heap block is freed.
    if (begin_ != inline_) FreeMemory(begin_);
}

void WCHAR_RANGE::Reserve(int32_t n) {
    // Passing 0 asks for growth by half, so capacity 10 becomes 15. Otherwise the larger of that
    // and n is taken: n = 20 gives 20.
    if (n != 0 && capacity_ >= n) return;
    int64_t capacity = static_cast<int64_t>(capacity_) * 3 / 2;
    if (n > capacity) capacity = n;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    if (capacity <= capacity_) return;
    const int32_t length = GetLength();
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(char16_t);
    char16_t* block;
    // Inline storage did not come from the allocator and cannot go to ReallocMemory, so its text
    // is copied out.
    if (begin_ == inline_) {
        block = static_cast<char16_t*>(AllocMemory(bytes));
        if (length > 0) std::memcpy(block, begin_, static_cast<size_t>(length) * sizeof(char16_t));
    } else {
        block = static_cast<char16_t*>(ReallocMemory(begin_, bytes));
    }
    begin_ = block;
    end_ = block + length;
    capacity_ = static_cast<int32_t>(capacity);
}

void WCHAR_RANGE::AppendEscaped(char16_t ch) {
    // Makes room for the longer form, backslash and character, because the writes below do not
    // check the capacity.
    Reserve(GetLength() + 2);
    char16_t escaped = 0;
    switch (ch) {
        case 0: escaped = u'0'; break;
        case u'\n': escaped = u'n'; break;
        case u'\r': escaped = u'r'; break;
        case 0xFEFF: escaped = u'B'; break;
        case u'"':
        case u'\'':
        case u';':
        case u'\\': escaped = ch; break;
        default: break;
    }
    if (escaped) {
        *end_++ = u'\\';
        *end_++ = escaped;
    } else {
        *end_++ = ch;
    }
}

void WCHAR_RANGE::AppendBytes(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) {
        // Signed: 0x80..0xFF become 0xFF80..0xFFFF.
        AppendEscaped(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(*p))));
    }
}

void WCHAR_RANGE::AppendWide(const char16_t* begin, const char16_t* end) {
    // The source must not lie inside this range, because growing can move the block that p points
    // into.
    for (const char16_t* p = begin; p < end; ++p) AppendEscaped(*p);
}
