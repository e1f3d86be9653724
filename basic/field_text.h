// The field text format: records are lines, fields are separated by ";".
//
// A backslash makes the next character literal, except that backslash n,
// r, 0 and B stand for line feed, carriage return, U+0000 and U+FEFF. The
// writer escapes those four characters and the double quote, apostrophe,
// ";" and backslash.
//
// TEXT_BUFFER reads fields of 16-bit (or 32-bit) characters in place;
// WCHAR_RANGE writes escaped 16-bit text.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

class TEXT_BUFFER {
public:
    // Options.
    static constexpr uint32_t LINE_MODE = 1;        // a line end ends the field and the record
    static constexpr uint32_t CRLF = 2;             // carriage return and line feed end a line
    static constexpr uint32_t SKIP_FIRST_LINE = 4;  // nothing is read before SkipRestOfLine

    // Allocates storage of capacity bytes (rounded up to 4); with capacity 0
    // there is no storage and nothing is ever read.
    TEXT_BUFFER(int32_t capacity, uint32_t options);
    ~TEXT_BUFFER();
    TEXT_BUFFER(const TEXT_BUFFER&) = delete;
    TEXT_BUFFER& operator=(const TEXT_BUFFER&) = delete;

    // The storage the caller writes raw characters into (null without
    // storage) and its size in bytes.
    void* GetStorage() { return storage_; }
    int32_t GetCapacity() const { return capacity_; }
    // Takes the first dataBytes bytes of the storage (cut to the capacity)
    // as characters of 32 bits (wide32) or 16 bits; the whole data is then
    // the current field.
    void Attach(int32_t dataBytes, bool wide32);

    // Reads the next field and decodes it in place. Once the line has ended
    // (line mode, or SKIP_FIRST_LINE) it reads nothing and leaves an empty
    // field until SkipRestOfLine.
    void NextField();
    bool IsEmpty() const { return fieldEnd_ == fieldStart_; }
    bool IsLineEnded() const { return lineEnded_; }
    // Whether characters remain after the reading position.
    bool HasMoreText() const { return readPos_ < dataEnd_; }
    // Moves past the rest of the current line unless the last field ended
    // it; clears the line-ended flag, except without storage, where every
    // field stays empty.
    void SkipRestOfLine();

    // The current field (the low 8 bits of each character); the field is
    // then consumed (empty).
    CSTRING TakeString();
    // The current field (32-bit characters cut to 16 bits); consumed.
    WSTRING TakeWString();
    // Copies the low 8 bits of the current field into destination, cut to
    // fit before destinationEnd, and terminates it. Does not consume.
    void ToNarrow(char* destination, char* destinationEnd) const;
    // The text from the field start up to the first separator (or the field
    // end), turned into zero-terminated narrow text in place; the field
    // start moves past that separator. An empty field gives {null, 0}. The
    // text stays valid until the storage is reused.
    CSTRING_REF NextToken(char32_t separator);

private:
    uint32_t Get(int32_t index) const;
    void Set(int32_t index, uint32_t ch);

    uint8_t* storage_ = nullptr;
    int32_t capacity_ = 0;  // bytes
    // Positions in characters from the storage start.
    int32_t fieldStart_ = 0;
    int32_t fieldEnd_ = 0;
    int32_t readPos_ = 0;
    int32_t dataEnd_ = 0;
    bool wide32_ = false;
    bool lineEnded_ = false;
    bool lineMode_ = false;
    bool crlfMode_ = false;
};

// A growing run of escaped 16-bit characters. It starts in storage the
// owner provides (see INLINE_WCHAR_RANGE) and moves to the heap when it
// outgrows it.
class WCHAR_RANGE {
public:
    WCHAR_RANGE(char16_t* inlineStorage, int32_t inlineCapacity);
    ~WCHAR_RANGE();
    WCHAR_RANGE(const WCHAR_RANGE&) = delete;
    WCHAR_RANGE& operator=(const WCHAR_RANGE&) = delete;

    // When the capacity is below n it becomes max(n, capacity * 3 / 2);
    // n = 0 always grows by half.
    void Reserve(int32_t n);
    // Appends each byte, escaped; bytes are signed, so 0x80..0xFF become
    // U+FF80..U+FFFF (TEXT_BUFFER::TakeString gives the bytes back).
    void AppendBytes(const char* begin, const char* end);
    // Appends each character, escaped.
    void AppendWide(const char16_t* begin, const char16_t* end);

    const char16_t* GetBegin() const { return begin_; }
    const char16_t* GetEnd() const { return end_; }
    int32_t GetLength() const { return static_cast<int32_t>(end_ - begin_); }
    int32_t GetCapacity() const { return capacity_; }

private:
    void AppendEscaped(char16_t ch);

    char16_t* end_;
    char16_t* begin_;
    int32_t capacity_;
    char16_t* inline_;
};

// A WCHAR_RANGE with room for N characters of its own.
template <int32_t N>
class INLINE_WCHAR_RANGE : public WCHAR_RANGE {
public:
    INLINE_WCHAR_RANGE() : WCHAR_RANGE(storage_, N) {}

private:
    char16_t storage_[N];
};
