/*
 * Copies, converts, compares and cuts up text held as zero-terminated pointers or as CSTRING and
 * WSTRING. Widening zero-extends each byte and narrowing keeps the low 8 bits, with no code page
 * involved, so only units up to 0xFF survive a round trip. The duplicating functions size their
 * block through NewText and see to the terminator themselves, while the bounded copies and the
 * line readers share one template for both widths and work in the caller's buffer. The string
 * conversions build a fresh result and return it by value.
 */
#include "basic/text_convert.h"

#include "basic/memory.h"
#include "basic/wide_runtime.h"

#include <cstring>

namespace {

template <class Ch>
size_t CountUnits(const Ch* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Room for n characters and the terminator, which the caller has to write: nothing is filled in
// here.
template <class Ch>
Ch* NewText(size_t n) {
    return static_cast<Ch*>(AllocMemory((n + 1) * sizeof(Ch)));
}

template <class Ch>
Ch* CopyBounded(Ch* buffer, const Ch* text, size_t size, size_t limit) {
    // Past this point k is at least 1, which the index written - 1 below relies on.
    if (size == 0) return buffer;
    const size_t k = (limit != 0 && limit < size) ? limit : size;
    size_t written = 0;
    while (written < k) {
        buffer[written] = text[written];
        ++written;
        if (buffer[written - 1] == 0) break;
    }
    // Overwrites either the copied terminator or the last character that fitted: "abcdef" with
    // size 8 and limit 4 copies "abcd" and ends as "abc".
    buffer[written - 1] = 0;
    return buffer;
}

template <class Ch>
bool ReadLine(Ch* buffer, size_t size, const Ch*& cursor) {
    const Ch* p = cursor;
    if (p == nullptr || *p == 0) return false;
    size_t n = 0;
    while (p[n] != 0 && p[n] != '\r' && p[n] != '\n') ++n;
    if (size > 0) {
        // A line longer than the buffer is cut; the cursor still passes it.
        const size_t keep = n < size - 1 ? n : size - 1;
        std::memcpy(buffer, p, keep * sizeof(Ch));
        buffer[keep] = 0;
    }
    p += n;
    while (*p == '\r' || *p == '\n') ++p;
    // All line ends in a row were passed, so "a\n\nb" reads as "a" and then "b"; an empty line
    // comes out only when the cursor starts on a line end.
    cursor = p;
    return true;
}

}  // namespace

// --- Zero-terminated copies ---

char* StrDup(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t n = CountUnits(text);
    char* copy = NewText<char>(n);
    std::memcpy(copy, text, n + 1);
    return copy;
}

char16_t* WcsDup(const char16_t* text) {
    if (text == nullptr) return nullptr;
    return WcsNDup(text, CountUnits(text));
}

char16_t* WcsNDup(const char16_t* text, size_t n) {
    char16_t* copy = NewText<char16_t>(n);
    std::memcpy(copy, text, n * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

char* WideToNarrowDup(const char16_t* text) {
    if (text == nullptr) return nullptr;
    const size_t n = CountUnits(text);
    char* copy = NewText<char>(n);
    WideToNarrowN(text, copy, n);
    return copy;
}

char16_t* NarrowToWideDup(const char* text) { return NarrowToWideNDup(text, CountUnits(text)); }

char16_t* NarrowToWideNDup(const char* text, size_t n) {
    char16_t* copy = NewText<char16_t>(n);
    // Goes through unsigned char, so that byte 0xE9 becomes U+00E9 even where char is signed.
    for (size_t i = 0; i < n; ++i) copy[i] = static_cast<unsigned char>(text[i]);
    copy[n] = 0;
    return copy;
}

char* WideToNarrowCopy(const char16_t* text, char* buffer) {
    while (*text != 0) *buffer++ = static_cast<char>(*text++);
    *buffer = 0;
    return buffer;
}

char16_t* NarrowToWideCopy(char16_t* buffer, const char* text) {
    while (*text != 0) *buffer++ = static_cast<unsigned char>(*text++);
    *buffer = 0;
    return buffer;
}

char* WideToNarrowN(const char16_t* text, char* buffer, size_t n) {
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(text[i]);
    buffer[n] = 0;
    return buffer;
}

char* StrNCopy(char* buffer, const char* text, size_t size, size_t limit) {
    return CopyBounded(buffer, text, size, limit);
}

char* StrNCopy2(char* buffer, const char* text, size_t size, size_t limit) {
    return CopyBounded(buffer, text, size, limit);
}

char16_t* WcsNCopy(char16_t* buffer, const char16_t* text, size_t size, size_t limit) {
    return CopyBounded(buffer, text, size, limit);
}

int StrNICompareAscii(const char* a, const char* b, size_t n) {
    for (size_t i = 0; n == 0 || i < n; ++i) {
        // Signed bytes put 0x80 and above before ASCII: 0xE9 counts as -23.
        int ca = static_cast<signed char>(a[i]);
        int cb = static_cast<signed char>(b[i]);
        if (ca == 0 || cb == 0) {
            if (ca == cb) return 0;
            return ca == 0 ? -1 : 1;
        }
        if (ca >= 'a' && ca <= 'z') ca -= 0x20;
        if (cb >= 'a' && cb <= 'z') cb -= 0x20;
        if (ca != cb) return ca - cb;
    }
    return 0;
}

const char16_t* FindWChar16(const char16_t* units, char16_t value, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (units[i] == value) return units + i;
    }
    return nullptr;
}

uint16_t* Fill16(uint16_t* units, uint16_t value, int32_t count) {
    for (int32_t i = 0; i < count; ++i) *units++ = value;
    return units;
}

void ClampRange(int32_t& start, int32_t& count, int32_t total) {
    if (start < 0) {
        // A start of -3 in a total of 10 becomes 7; one that reaches before the text becomes 0.
        start += total;
        if (start < 0) start = 0;
    } else if (start > total) {
        start = total;
    }
    if (count < 0) {
        // A negative count leaves that many characters off the end: total 10, start 2 and count -3
        // give 10 - 3 - 2 = 5. The sum is 64-bit because count may be near the lowest int32_t.
        const int64_t fromEnd = static_cast<int64_t>(total) + count - start;
        count = fromEnd < 0 ? 0 : static_cast<int32_t>(fromEnd);
    }
    if (count == 0x7FFFFFFF) count = total - start;
    // Widened so that a large count cannot overflow before it is cut.
    if (static_cast<int64_t>(start) + count > total) count = total - start;
}

bool ReadTextLine(char* buffer, size_t size, const char*& cursor) { return ReadLine(buffer, size, cursor); }

bool ReadTextLineW(char16_t* buffer, size_t size, const char16_t*& cursor) {
    return ReadLine(buffer, size, cursor);
}

// --- Between CSTRING and WSTRING ---

CSTRING WSTRING::ToNarrow() const {
    CSTRING result;
    const int32_t n = GetLength();
    if (n == 0) return result;
    char* out = result.PrepareBuffer(n);
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<char>(GetText()[i]);
    return result;
}

WSTRING WSTRING::ConstructFromNarrow(const char* text, int32_t n) {
    WSTRING result;
    if (n <= 0) return result;
    char16_t* out = result.PrepareBuffer(n);
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[i]);
    return result;
}

WSTRING WSTRING::ConstructFromCSTRING(const CSTRING& s) { return ConstructFromNarrow(s.GetText(), s.GetLength()); }

WSTRING CopyWithoutMarkers(WSTRING text) {
    text.RemoveChar(TEXT_MARKER);
    return text;
}

WSTRING ReplaceCharWithText(const WSTRING& source, char16_t ch, const WSTRING& replacement) {
    const char16_t* text = source.GetText();
    const int32_t length = source.GetLength();
    const char16_t* with = replacement.GetText();
    const int32_t r = replacement.GetLength();
    int32_t k = 0;
    // The first pass counts the matches so that the buffer is requested once, at its final size; a
    // ch of 0 matches nothing and gives a plain copy.
    for (int32_t i = 0; ch != 0 && i < length; ++i) {
        if (text[i] == ch) ++k;
    }
    // Each match trades one character for r: length 5 with 2 matches gives 9 for r = 3 and 3 for r
    // = 0.
    const int32_t n = length + k * (r - 1);
    WSTRING result;
    char16_t* out = result.GetBuffer(n);
    int32_t o = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (ch != 0 && text[i] == ch) {
            for (int32_t j = 0; j < r; ++j) out[o++] = with[j];
        } else {
            out[o++] = text[i];
        }
    }
    result.ReleaseBuffer(n);
    return result;
}

// --- No-case comparison ---

int WcsCompareNoCase(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        // Folding to lower case places '_' (0x5F) before the letters; WcsNCompareNoCase folds to
        // upper case and places it after them, so the two orders must not be mixed in one sorted
        // table.
        const char16_t ca = towlower16(*a);
        const char16_t cb = towlower16(*b);
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
}

int WcsNCompareNoCase(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char16_t ca = towupper16(a[i]);
        const char16_t cb = towupper16(b[i]);
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
    return 0;
}
