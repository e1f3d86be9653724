/*
 * Converts text between the framework's strings and the standard ones, and between 16-bit units,
 * Latin-1 and UTF-8. Overloads for standard strings cut the stored length at the first NUL with
 * TextLength, so both string families agree on where text ends. The UTF-8 encoding overloads all
 * end in WideToUtf8N. Decoder and encoder reject nothing: input that forms no sequence still
 * yields characters, so callers get no error to check.
 */
#include "basic/text_types.h"

#include "basic/memory.h"

#include <cstring>

namespace {

// The units before the first NUL of count units.
template <class Ch, class N>
N TextLength(const Ch* text, N count) {
    // The bound is tested before the character, so a count of zero reads nothing and text without
    // a NUL stops at count.
    N n = 0;
    while (n < count && text[n] != 0) ++n;
    return n;
}

}  // namespace

std::u16string ToStd(const WSTRING& text) {
    return std::u16string(text.GetText(), static_cast<size_t>(TextLength(text.GetText(), text.GetLength())));
}

std::string ToStd(const CSTRING& text) {
    return std::string(text.GetText(), static_cast<size_t>(TextLength(text.GetText(), text.GetLength())));
}

WSTRING FromStd(const std::u16string& text) {
    return WSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(TextLength(text.data(), text.size())));
}

CSTRING FromStd(const std::string& text) {
    return CSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(TextLength(text.data(), text.size())));
}

WSTRING WidenLatin1(const char* text) {
    // Null is sorted out first because strlen needs a real text.
    return text == nullptr ? WSTRING() : WSTRING::ConstructFromNarrow(text, static_cast<int32_t>(std::strlen(text)));
}

WSTRING WidenLatin1(const CSTRING& text) {
    return WSTRING::ConstructFromNarrow(text.GetText(), TextLength(text.GetText(), text.GetLength()));
}

std::u16string WidenLatin1(const std::string& text) {
    std::u16string wide(TextLength(text.data(), text.size()), u'\0');
    // The cast to unsigned char zero-extends: byte 0xE9 becomes 0x00E9, where a signed char would
    // give 0xFFE9.
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
    return wide;
}

CSTRING WideToLatin1(const char16_t* text) {
    CSTRING result;
    const int32_t n = text == nullptr ? 0 : static_cast<int32_t>(std::char_traits<char16_t>::length(text));
    if (n == 0) return result;
    char* out = result.PrepareBuffer(n);
    // Narrowing drops the high byte, so 0x20AC becomes 0xAC.
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<char>(text[i]);
    return result;
}

CSTRING WideToLatin1(const WSTRING& text) { return WideToLatin1(text.GetText()); }

std::string WideToLatin1(const std::u16string& text) {
    std::string narrow(TextLength(text.data(), text.size()), '\0');
    for (size_t i = 0; i < narrow.size(); ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
    return narrow;
}

WSTRING Utf8ToWString(const char* text, int32_t count) {
    WSTRING result;
    if (text == nullptr) return result;
    if (count < 0) count = 0;
    // One unit per input byte is enough, as each branch below writes one unit for one or more
    // bytes; the extra unit holds the terminator.
    char16_t* out = result.GetBuffer(count + 1);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    int32_t o = 0;
    if (count <= 1) {
        // Too short for a sequence: the bytes are read as Latin-1.
        for (int32_t i = 0; i < count; ++i) out[o++] = in[i];
    } else {
        int32_t i = 0;
        while (i < count) {
            const unsigned b0 = in[i];
            if (b0 < 0x80) {
                out[o++] = static_cast<char16_t>(b0);
                i += 1;
            } else if ((b0 & 0xE0) == 0xE0 && i + 2 < count && (in[i + 1] & 0xC0) == 0x80 &&
                       (in[i + 2] & 0xC0) == 0x80) {
                // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC.
                out[o++] = static_cast<char16_t>(((b0 & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F));
                i += 3;
            } else if ((b0 & 0xE0) == 0xC0 && i + 1 < count && (in[i + 1] & 0xC0) == 0x80) {
                out[o++] = static_cast<char16_t>(((b0 & 0x1F) << 6) | (in[i + 1] & 0x3F));
                i += 2;
            } else {
                // A stray continuation byte, or a lead byte whose sequence is cut off by count,
                // goes out as one character and decoding resumes at the next byte.
                out[o++] = static_cast<char16_t>(b0);
                i += 1;
            }
        }
    }
    out[o] = 0;
    result.ReleaseBuffer(-1);
    return result;
}

CSTRING WideToUtf8N(const char16_t* text, int32_t count) {
    if (text == nullptr || count <= 0) return CSTRING();
    constexpr int32_t kStackUnits = 4096;
    char stackBuffer[3 * kStackUnits + 1];
    // No unit takes more than three bytes, so three times count plus the terminator is always
    // enough. Up to 4096 units need no allocation; the size_t cast keeps the product from
    // overflowing 32 bits.
    char* buffer = count <= kStackUnits ? stackBuffer
                                        : static_cast<char*>(AllocMemory(3 * static_cast<size_t>(count) + 1));
    size_t o = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Runs of ASCII, most paths whole, are copied in a tight loop.
        while (i < count && text[i] < 0x80) buffer[o++] = static_cast<char>(text[i++]);
        // The ASCII run may have used up the text, and text[count] must not be read.
        if (i == count) break;
        const unsigned u = text[i];
        if (u == TEXT_MARKER) continue;
        if (u < 0x800) {
            // Unit 0xE9 gives C3 A9.
            buffer[o++] = static_cast<char>(0xC0 + (u >> 6));
            buffer[o++] = static_cast<char>(0x80 + (u & 0x3F));
        } else {
            buffer[o++] = static_cast<char>(0xE0 + (u >> 12));
            buffer[o++] = static_cast<char>(0x80 + ((u >> 6) & 0x3F));
            buffer[o++] = static_cast<char>(0x80 + (u & 0x3F));
        }
    }
    buffer[o] = 0;
    CSTRING result = CSTRING::ConstructCopy(buffer);
    if (buffer != stackBuffer) FreeMemory(buffer);
    return result;
}

CSTRING WideToUtf8(const char16_t* text) {
    return text == nullptr ? CSTRING()
                           : WideToUtf8N(text, static_cast<int32_t>(std::char_traits<char16_t>::length(text)));
}

CSTRING WideToUtf8(const WSTRING& text) { return WideToUtf8N(text.GetText(), text.GetLength()); }

std::string WideToUtf8(const std::u16string& text) {
    return ToStd(WideToUtf8N(text.data(), static_cast<int32_t>(TextLength(text.data(), text.size()))));
}

