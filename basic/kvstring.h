// Narrow (CSTRING) and wide (WSTRING) text values and their views.
//
// A string is one pointer-sized word in one of three states:
//   literal       bit 0 set; the text is constant text at word - 1, never
//                 written or freed;
//   shared empty  the word is the text of the static empty block of its
//                 width (capacity 0, never counted, never freed);
//   heap          the word points at the text of a block that starts with
//                 {length, capacity, reference count} (three 32-bit words).
// Copies share a heap block and count it (interlocked); every writer first
// makes its text private (copy-on-write). A block with a negative count is
// "locked": it is never shared and writers use it in place; nothing in the
// program locks blocks, the rule is kept for the block contract.
//
// Counts and indices are signed 32-bit character counts of the string's
// own width. Operations that make a new string return it by value.
#pragma once

#include <cstddef>
#include <cstdint>

class CSTRING;
class WSTRING;

// A non-owning view of narrow text: {text, length}. It does not count a
// reference; the text must outlive the view.
struct CSTRING_REF {
    const char* text;
    int32_t length;

    constexpr CSTRING_REF(const char* viewText, int32_t viewLength) : text(viewText), length(viewLength) {}
    // From zero-terminated text (null gives an empty view).
    CSTRING_REF(const char* zeroTerminated);
    CSTRING_REF(const CSTRING& s);

    // Index of the first byte at or after start equal to ch, or -1 (also
    // when start is negative or not below the length).
    int32_t FindChar(char ch, int32_t start) const;
    // The first min(n, length) characters; a negative n gives length 0.
    CSTRING_REF Left(int32_t n) const;
};

// True when the view begins with the zero-terminated text (an empty text
// gives true, a text longer than the view false).
bool ByteSpanStartsWith(const CSTRING_REF& view, const char* text);

// A non-owning view of wide text: {text, length}.
struct WSTRING_REF {
    const char16_t* text;
    int32_t length;

    constexpr WSTRING_REF(const char16_t* viewText, int32_t viewLength) : text(viewText), length(viewLength) {}
    // From zero-terminated text (null gives an empty view).
    WSTRING_REF(const char16_t* zeroTerminated);
    WSTRING_REF(const WSTRING& s);

    static WSTRING_REF Construct(const char16_t* zeroTerminated) { return WSTRING_REF(zeroTerminated); }
    static WSTRING_REF Construct2(const char16_t* zeroTerminated) { return WSTRING_REF(zeroTerminated); }

    // True when the counted text and the zero-terminated text hold the same
    // characters (16-bit values, case matters); null text counts as empty.
    static bool EqualsCStr(const WSTRING_REF& counted, const char16_t* text);
};

// The blank set: space, tab, carriage return, line feed.
inline constexpr CSTRING_REF BLANK_CHARS{" \t\r\n", 4};
inline constexpr WSTRING_REF BLANK_WCHARS{u" \t\r\n", 4};

namespace kvstring_detail {
// The two static empty blocks: length 0, capacity 0, count 0x7FFFFFFF and a
// terminator. Never written.
struct EMPTY_BLOCK_C {
    int32_t length;
    int32_t capacity;
    int32_t refs;
    char text[4];
};
struct EMPTY_BLOCK_W {
    int32_t length;
    int32_t capacity;
    int32_t refs;
    char16_t text[2];
};
extern const EMPTY_BLOCK_C g_emptyC;
extern const EMPTY_BLOCK_W g_emptyW;
}  // namespace kvstring_detail

class CSTRING {
public:
    using CHAR = char;

    // The shared empty string.
    CSTRING() noexcept : word_(EmptyWord()) {}
    CSTRING(const CSTRING& other);
    CSTRING(CSTRING&& other) noexcept : word_(other.word_) { other.word_ = EmptyWord(); }
    ~CSTRING() { Release(); }
    CSTRING& operator=(const CSTRING& other) {
        Assign(other);
        return *this;
    }
    CSTRING& operator=(CSTRING&& other) noexcept;

    // --- Construction ---
    // Holds constant text (of static lifetime) without copying; text at an
    // odd address is copied. Null or empty text gives the empty string.
    static CSTRING ConstructLiteral(const char* text);
    // A heap copy of zero-terminated text; null or empty gives the empty string.
    static CSTRING ConstructCopy(const char* text);
    static CSTRING ConstructFromChars(const char* text, int32_t n);
    static CSTRING ConstructFromChars2(const char* text, int32_t n) { return ConstructFromChars(text, n); }
    static CSTRING ConstructFilled(char ch, int32_t n);
    // A block of length n whose characters the caller fills (via GetBuffer).
    static CSTRING ConstructBuffer(int32_t n);
    static CSTRING ConstructConcat(const char* a, int32_t na, const char* b, int32_t nb);
    static CSTRING CopyConstruct(const CSTRING& s) { return CSTRING(s); }

    // --- Assignment and release ---
    void Assign(const CSTRING& source);
    void AssignChars(const char* text, int32_t n);
    void AssignCStr(const char* text);
    void AssignLiteral(const char* text);
    void AssignFromRef(const CSTRING_REF& view);
    void Clear();
    void ClearAndReserve(int32_t capacity);
    // Gives up the text; the string is then empty.
    void Release();

    // --- Queries ---
    // The zero-terminated text (never null).
    const char* GetText() const { return reinterpret_cast<const char*>(word_ & ~uintptr_t(1)); }
    int32_t GetLength() const;
    bool IsEmpty() const;
    int Compare(const char* text) const;
    // ASCII letters folded.
    int CompareNoCase(const char* text) const;
    bool StartsWith(const CSTRING_REF& view) const;
    bool StartsWithCStr(const char* text) const;
    bool StartsWithNoCase(const char* text, int32_t n) const;
    bool EndsWithCStr(const char* text) const;

    // --- Search (-1: not found; a start outside 0..length finds nothing) ---
    int32_t FindChar(char ch, int32_t start = 0) const;
    int32_t ReverseFindChar(char ch) const;
    int32_t Find(const char* pattern, int32_t start = 0) const;
    int32_t FindFirstOf(const char* set, int32_t start = 0) const;

    // --- Substrings ---
    CSTRING Mid(int32_t start, int32_t count) const;
    CSTRING Left(int32_t count) const;
    CSTRING Right(int32_t count) const;
    CSTRING Tail(int32_t start) const;
    // Removes and returns the text before the first separator (and drops
    // that one separator); without a separator the whole text.
    CSTRING PopToken(const char* separators);

    // --- Modification ---
    void AppendChars(const char* text, int32_t n);
    CSTRING& AppendCharsRet(const char* text, int32_t n) {
        AppendChars(text, n);
        return *this;
    }
    void AppendBuffer(const char* text, int32_t n) { AppendChars(text, n); }
    void AppendCStr(const char* text);
    void AppendChar(char ch) { AppendChars(&ch, 1); }
    // Replaces [start, end) by r characters; a negative start or count
    // counts from the end.
    void ReplaceRange(int32_t start, int32_t count, const char* replacement, int32_t r);
    void ReplaceRangeWithString(int32_t start, int32_t count, const CSTRING& s);
    // Replaces every non-overlapping occurrence at or after start; returns
    // the number replaced.
    int32_t ReplaceAll(const char* pattern, int32_t pl, const char* replacement, int32_t rl, int32_t start = 0);
    int32_t ReplaceChar(char from, char to, int32_t start = 0);
    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();

    // --- Buffer access ---
    // A writable text of at least m characters (length unchanged); finish
    // with ReleaseBuffer.
    char* GetBuffer(int32_t m);
    // Sets the length (negative: up to the first 0).
    void ReleaseBuffer(int32_t newLength);
    char* PrepareBuffer(int32_t n);
    void Detach();
    void CopyLiteralToHeap(int32_t extra, int32_t minimum);
    void ReserveExtra(int32_t n);

    // --- Numbers ---
    // True when the whole text is a number in base (0: by prefix); stores
    // it in *out (when given) only then.
    bool ToInt(int32_t* out, int base = 10) const;
    bool ToInt64(int64_t* out, int base = 10) const;
    // The decimal value of the whole text, 0 when empty or not a number.
    int32_t ParseDecimal() const;

    // --- Formatting (the system's printf engine; output cut at 4096) ---
    void Format(const char* format, ...);

private:
    friend class WSTRING;
    static uintptr_t EmptyWord() { return reinterpret_cast<uintptr_t>(kvstring_detail::g_emptyC.text); }
    static CSTRING FromWord(uintptr_t word) {
        CSTRING s;
        s.word_ = word;
        return s;
    }

    uintptr_t word_;

public:
    // --- Paths ('/' is the separator; narrow_path.cpp) ---
    // Collapses runs of '/', drops a trailing '/' and trailing "/." segments
    // (in place); ".." segments and case stay.
    void NormalizePath();
    // Joins part with one '/' between (in place).
    void AppendPath(const CSTRING& part);
    void AppendPathAlt(const CSTRING& part) { AppendPath(part); }
    // b when a is empty, else a copy of a with AppendPath(b).
    static CSTRING CombinePath(const CSTRING& a, const CSTRING& b);
    // As CombinePath, but an empty a gives b with every '\' made '/'.
    static CSTRING CombinePathSlashed(const CSTRING& a, const CSTRING& b);
    // a joined with the wide path converted by WidePathToUtf8.
    static CSTRING CombineWidePath(const CSTRING& a, const WSTRING& wide);
    CSTRING FileNamePart() const;
    CSTRING FileExtensionPart() const;
    CSTRING FileTitlePart() const;
    // Text before the last '/'; "/" for /x; empty without a '/'.
    CSTRING DirectoryPart() const;
    // A copy with every '\' made '/' (shares the text when there is none).
    CSTRING SlashedCopy() const;
    // A leading '\', or an ASCII letter followed by ':'.
    bool IsAbsolutePath() const;
};

class WSTRING {
public:
    using CHAR = char16_t;

    WSTRING() noexcept : word_(EmptyWord()) {}
    WSTRING(const WSTRING& other);
    WSTRING(WSTRING&& other) noexcept : word_(other.word_) { other.word_ = EmptyWord(); }
    ~WSTRING() { Release(); }
    WSTRING& operator=(const WSTRING& other) {
        Assign(other);
        return *this;
    }
    WSTRING& operator=(WSTRING&& other) noexcept;

    // --- Construction ---
    static WSTRING ConstructLiteral(const char16_t* text);
    static WSTRING ConstructLiteral2(const char16_t* text) { return ConstructLiteral(text); }
    static WSTRING ConstructCopy(const char16_t* text);
    static WSTRING ConstructCopy2(const char16_t* text) { return ConstructCopy(text); }
    static WSTRING ConstructFromChars(const char16_t* text, int32_t n);
    static WSTRING ConstructFilled(char16_t ch, int32_t n);
    static WSTRING ConstructBuffer(int32_t n);
    static WSTRING ConstructConcat(const char16_t* a, int32_t na, const char16_t* b, int32_t nb);
    static WSTRING CopyConstruct(const WSTRING& s) { return WSTRING(s); }
    static WSTRING CopyConstruct2(const WSTRING& s) { return WSTRING(s); }
    static WSTRING ConstructEmpty() { return WSTRING(); }
    // A private, unshared, exact-size copy of the text.
    static WSTRING CloneText(const WSTRING& source);
    static WSTRING CloneText2(const WSTRING& source) { return CloneText(source); }
    // Every byte zero-extended (Latin-1).
    static WSTRING ConstructFromCSTRING(const CSTRING& s);
    static WSTRING ConstructFromNarrow(const char* text, int32_t n);

    // --- Assignment and release ---
    void Assign(const WSTRING& source);
    WSTRING& Set(const WSTRING& source) {
        Assign(source);
        return *this;
    }
    void AssignChars(const char16_t* text, int32_t n);
    void AssignCStr(const char16_t* text);
    WSTRING& AssignCStrRet(const char16_t* text) {
        AssignCStr(text);
        return *this;
    }
    void AssignLiteral(const char16_t* text);
    void Clear();
    void ClearAndReserve(int32_t capacity);
    void Release();
    void Release2() { Release(); }

    // --- Queries ---
    const char16_t* GetText() const { return reinterpret_cast<const char16_t*>(word_ & ~uintptr_t(1)); }
    int32_t GetLength() const;
    int32_t GetLength2() const { return GetLength(); }
    bool IsEmpty() const;
    // -1, 0 or 1 by unsigned code units.
    int Compare(const char16_t* text) const;
    int CompareNoCase(const char16_t* text) const;
    bool Equals(const WSTRING& other) const;
    bool NotEquals(const WSTRING& other) const { return !Equals(other); }
    bool Less(const WSTRING& other) const;
    bool StartsWith(const WSTRING_REF& view) const;
    bool StartsWithCStr(const char16_t* text) const;
    bool StartsWithNoCase(const char16_t* text, int32_t n) const;
    bool EndsWithCStr(const char16_t* text) const;
    bool EndsWith(const WSTRING_REF& view) const;
    // h = h * 31 + unit over all units, modulo 2^32.
    uint32_t Hash() const;

    // --- Search ---
    int32_t FindChar(char16_t ch, int32_t start = 0) const;
    int32_t ReverseFindChar(char16_t ch) const;
    int32_t Find(const char16_t* pattern, int32_t start = 0) const;
    // Compares through ToUpperChar; an empty pattern is found at the length.
    int32_t FindNoCase(const char16_t* pattern, int32_t start = 0) const;
    int32_t FindFirstOf(const char16_t* set, int32_t start = 0) const;
    // Searches backwards from start (-1 or beyond the end: from the last
    // character).
    int32_t FindLastOf(const char16_t* set, int32_t start = -1) const;

    // --- Substrings ---
    WSTRING Mid(int32_t start, int32_t count) const;
    WSTRING Left(int32_t count) const;
    WSTRING Right(int32_t count) const;
    WSTRING Tail(int32_t start) const;
    WSTRING PopToken(const char16_t* separators);

    // --- Modification ---
    void AppendChars(const char16_t* text, int32_t n);
    WSTRING& AppendCharsRet(const char16_t* text, int32_t n) {
        AppendChars(text, n);
        return *this;
    }
    void Append(const char16_t* text, int32_t n) { AppendChars(text, n); }
    void AppendCStr(const char16_t* text);
    void AppendChar(char16_t ch) { AppendChars(&ch, 1); }
    void Prepend(const WSTRING& s);
    void ReplaceRange(int32_t start, int32_t count, const char16_t* replacement, int32_t r);
    void ReplaceRangeWithString(int32_t start, int32_t count, const WSTRING& s);
    int32_t ReplaceAll(const char16_t* pattern, int32_t pl, const char16_t* replacement, int32_t rl,
                       int32_t start = 0);
    void RemoveChar(char16_t ch);
    // Writes ch at index (0 <= index < length; other indices are ignored).
    void SetAt(int32_t index, char16_t ch);
    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();

    // --- Buffer access ---
    char16_t* GetBuffer(int32_t m);
    void ReleaseBuffer(int32_t newLength);
    char16_t* PrepareBuffer(int32_t n);
    void Detach();
    void CopyLiteralToHeap(int32_t extra, int32_t minimum);
    void ReserveExtra(int32_t n);
    void Compact();

    // --- Numbers ---
    bool ToInt(int32_t* out, int base = 10) const;
    bool ToDouble(double* out) const;
    int32_t ParseDecimal() const;
    bool IsDecimalNumber() const;

    // --- Conversion and formatting ---
    // The low 8 bits of every unit.
    CSTRING ToNarrow() const;
    void Format(const char16_t* format, ...);

private:
    static uintptr_t EmptyWord() { return reinterpret_cast<uintptr_t>(kvstring_detail::g_emptyW.text); }
    static WSTRING FromWord(uintptr_t word) {
        WSTRING s;
        s.word_ = word;
        return s;
    }

    uintptr_t word_;

public:
    // --- Paths ('\' written, '\' and '/' read; wide_path.cpp) ---
    // Collapses separator runs into one '\' (a leading pair stays), drops a
    // trailing separator and trailing "\." segments, in place; ".." segments,
    // drives and case stay. With appendSeparator the result ends with one
    // '\' (an empty path stays empty).
    void NormalizePath(bool appendSeparator = false);
    // A leading '\' (not '/'), or an ASCII letter followed by ':'.
    bool IsAbsolutePath() const;
};

static_assert(sizeof(CSTRING) == sizeof(void*), "a string is one word");
static_assert(sizeof(WSTRING) == sizeof(void*), "a string is one word");

// a followed by b in one exact-size block; text arguments must not be null.
CSTRING ConcatCStrings(const CSTRING& a, const CSTRING& b);
CSTRING ConcatCStringText(const CSTRING& a, const char* b);
WSTRING ConcatWStrings(const WSTRING& a, const WSTRING& b);
WSTRING ConcatWStringText(const WSTRING& a, const char16_t* b);
WSTRING ConcatTextWString(const char16_t* a, const WSTRING& b);

// Comparators of string-keyed ordered maps.
struct CStringLess {
    bool operator()(const CSTRING& a, const CSTRING& b) const;
};
struct WStringLess {
    bool operator()(const WSTRING& a, const WSTRING& b) const;
};
