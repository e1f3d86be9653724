/*
 * Implements the 8-bit string class and its non-owning view, CSTRING_REF. A CSTRING reaches its
 * text through one word, word_, and much of the work is passed with that word to STRING_OPS<char>;
 * comparison without case, the steps of ReplaceChar and the conversion to numbers are coded here.
 * The Construct functions wrap a word made by OPS, and copying shares the word of the source. A
 * modifying call may put another word in place, so a pointer taken from GetText must not be used
 * after one.
 */
#include "basic/kvstring.h"

#include "basic/number_parse.h"
#include "basic/string_block.h"
#include "basic/wide_runtime.h"

#include <cstring>

namespace kvstring_detail {
const EMPTY_BLOCK_C g_emptyC = {0, 0, 0x7FFFFFFF, {0, 0, 0, 0}};
}  // namespace kvstring_detail

namespace {

using OPS = kvstring_detail::STRING_OPS<char>;

// Compares with ASCII letters folded to lower case, bytes taken unsigned;
// n < 0 means no limit.
int CompareAsciiNoCase(const char* a, const char* b, int64_t n) {
    for (int64_t i = 0; n < 0 || i < n; ++i) {
        int ca = static_cast<unsigned char>(a[i]);
        int cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca += 0x20;
        if (cb >= 'A' && cb <= 'Z') cb += 0x20;
        if (ca != cb) return ca - cb;
        // Both characters are equal at this point, so a 0 means both texts ended together;
        // stopping here also keeps a large n from reading past the terminators.
        if (ca == 0) return 0;
    }
    return 0;
}

}  // namespace

// --- Views ---

CSTRING_REF::CSTRING_REF(const char* zeroTerminated)
    : text(zeroTerminated ? zeroTerminated : ""),
      length(zeroTerminated ? static_cast<int32_t>(std::strlen(zeroTerminated)) : 0) {}

// The view holds only a pointer and a length, so it is valid only while s keeps this text
// unchanged.
CSTRING_REF::CSTRING_REF(const CSTRING& s) : text(s.GetText()), length(s.GetLength()) {}

int32_t CSTRING_REF::FindChar(char ch, int32_t start) const {
    // The unsigned comparison rejects a negative start along with one at or past the end: -1
    // becomes 0xFFFFFFFF. An empty view therefore gives -1 for every start.
    if (static_cast<uint32_t>(start) >= static_cast<uint32_t>(length)) return -1;
    const signed char wanted = static_cast<signed char>(ch);
    for (int32_t i = start; i < length; ++i) {
        if (static_cast<signed char>(text[i]) == wanted) return i;
    }
    return -1;
}

// The result points into the same text and copies nothing, so it need not end with a 0 at its
// length. n is clamped to the view: for a length of 4, -3 gives 0 characters and 10 gives 4.
CSTRING_REF CSTRING_REF::Left(int32_t n) const {
    if (n < 0) n = 0;
    return CSTRING_REF(text, n < length ? n : length);
}

bool ByteSpanStartsWith(const CSTRING_REF& view, const char* text) {
    const size_t n = std::strlen(text);
    // A view need not be zero-terminated, so its length is tested before strncmp may read n bytes
    // of it. An empty text matches every view.
    if (n > static_cast<size_t>(view.length)) return false;
    return std::strncmp(view.text, text, n) == 0;
}

// --- Construction, assignment, release ---

CSTRING::CSTRING(const CSTRING& other) : word_(OPS::Share(other.word_)) {}

CSTRING& CSTRING::operator=(CSTRING&& other) noexcept {
    if (this != &other) {
        // The word moves over and other is left empty, so the two never both release it. The old
        // word is released last, and a move onto itself changes nothing.
        const uintptr_t old = word_;
        word_ = other.word_;
        other.word_ = EmptyWord();
        OPS::Release(old);
    }
    return *this;
}

CSTRING CSTRING::ConstructLiteral(const char* text) { return FromWord(OPS::LiteralWord(text)); }
CSTRING CSTRING::ConstructCopy(const char* text) { return FromWord(OPS::CopyWord(text)); }
CSTRING CSTRING::ConstructFromChars(const char* text, int32_t n) { return FromWord(OPS::NewCopy(text, n)); }
CSTRING CSTRING::ConstructFilled(char ch, int32_t n) { return FromWord(OPS::FilledWord(ch, n)); }
CSTRING CSTRING::ConstructBuffer(int32_t n) { return FromWord(OPS::BufferWord(n)); }
CSTRING CSTRING::ConstructConcat(const char* a, int32_t na, const char* b, int32_t nb) {
    return FromWord(OPS::ConcatWord(a, na, b, nb));
}

void CSTRING::Assign(const CSTRING& source) { OPS::Assign(word_, source.word_); }
void CSTRING::AssignChars(const char* text, int32_t n) { OPS::AssignChars(word_, text, n); }
void CSTRING::AssignCStr(const char* text) { OPS::AssignCStr(word_, text); }
void CSTRING::AssignLiteral(const char* text) { OPS::AssignLiteral(word_, text); }
void CSTRING::AssignFromRef(const CSTRING_REF& view) {
    // The copy is made before the old word is released, because the view may point into this very
    // string.
    const uintptr_t fresh = OPS::NewCopy(view.text, view.length);
    OPS::Release(word_);
    word_ = fresh;
}
void CSTRING::Clear() { OPS::Reset(word_); }
void CSTRING::ClearAndReserve(int32_t capacity) { OPS::ClearAndReserve(word_, capacity); }
void CSTRING::Release() { OPS::Reset(word_); }

// --- Queries ---

int32_t CSTRING::GetLength() const { return OPS::Length(word_); }
bool CSTRING::IsEmpty() const { return OPS::IsEmpty(word_); }
// strcmp stops at the first 0 character, so anything this string holds after an embedded 0 does
// not count.
int CSTRING::Compare(const char* text) const { return std::strcmp(GetText(), text); }
int CSTRING::CompareNoCase(const char* text) const { return CompareAsciiNoCase(GetText(), text, -1); }

bool CSTRING::StartsWith(const CSTRING_REF& view) const {
    // Compared by length, so a view holding a 0 character is compared whole.
    if (view.length <= 0) return true;
    return GetLength() >= view.length &&
           std::memcmp(GetText(), view.text, static_cast<size_t>(view.length) * sizeof(*view.text)) == 0;
}

bool CSTRING::StartsWithCStr(const char* text) const { return OPS::StartsWithCStr(word_, text); }

bool CSTRING::StartsWithNoCase(const char* text, int32_t n) const {
    if (OPS::IsHeap(word_) && GetLength() < n) return false;
    // A negative n is turned into 0 because the comparison would take it as no limit; an n of 0 or
    // less therefore matches every string.
    return CompareAsciiNoCase(GetText(), text, n < 0 ? 0 : n) == 0;
}

bool CSTRING::EndsWithCStr(const char* text) const {
    // The length is measured here, so text must not be null; AppendCStr, in contrast, accepts null
    // and then appends nothing.
    return OPS::EndsWith(word_, text, static_cast<int32_t>(std::strlen(text)));
}

// --- Search ---

int32_t CSTRING::FindChar(char ch, int32_t start) const { return OPS::FindChar(word_, ch, start); }
int32_t CSTRING::ReverseFindChar(char ch) const { return OPS::ReverseFindChar(word_, ch); }
int32_t CSTRING::Find(const char* pattern, int32_t start) const { return OPS::Find(word_, pattern, start); }
int32_t CSTRING::FindFirstOf(const char* set, int32_t start) const { return OPS::FindFirstOf(word_, set, start); }

// --- Substrings ---

CSTRING CSTRING::Mid(int32_t start, int32_t count) const { return FromWord(OPS::Mid(word_, start, count)); }
CSTRING CSTRING::Left(int32_t count) const { return FromWord(OPS::Left(word_, count)); }
CSTRING CSTRING::Right(int32_t count) const { return FromWord(OPS::Right(word_, count)); }
CSTRING CSTRING::Tail(int32_t start) const { return FromWord(OPS::Tail(word_, start)); }
CSTRING CSTRING::PopToken(const char* separators) { return FromWord(OPS::PopToken(word_, separators)); }

// --- Modification ---

void CSTRING::AppendChars(const char* text, int32_t n) { OPS::AppendChars(word_, text, n); }

void CSTRING::AppendCStr(const char* text) {
    if (text != nullptr && text[0] != 0) AppendChars(text, static_cast<int32_t>(std::strlen(text)));
}

void CSTRING::ReplaceRange(int32_t start, int32_t count, const char* replacement, int32_t r) {
    OPS::ReplaceRange(word_, start, count, replacement, r);
}

void CSTRING::ReplaceRangeWithString(int32_t start, int32_t count, const CSTRING& s) {
    // A copy keeps the text alive when s is this string.
    const CSTRING keep(s);
    OPS::ReplaceRange(word_, start, count, keep.GetText(), keep.GetLength());
}

int32_t CSTRING::ReplaceAll(const char* pattern, int32_t pl, const char* replacement, int32_t rl, int32_t start) {
    return OPS::ReplaceAll(word_, pattern, pl, replacement, rl, start);
}

int32_t CSTRING::ReplaceChar(char from, char to, int32_t start) {
    const int32_t length = GetLength();
    // A start equal to the length is allowed: the search then covers 0 bytes and finds nothing.
    // The terminator cannot be replaced, as a from of 0 is refused.
    if (from == 0 || start < 0 || start > length) return 0;
    // Most texts hold none: they are then only scanned, and not copied.
    const char* text = GetText();
    const void* first = std::memchr(text + start, from, static_cast<size_t>(length - start));
    if (first == nullptr) return 0;
    // The place is kept as an index, not as a pointer, because MakeWritable may move the text to
    // another block; the text pointer is fetched anew after it.
    const int32_t at = static_cast<int32_t>(static_cast<const char*>(first) - text);
    OPS::MakeWritable(word_);
    char* writable = OPS::Text(word_);
    int32_t replaced = 0;
    // Scanning resumes at the first match, as nothing between start and it can match. Replacing
    // '.' by '-' in "a.b.c" from start 2 gives at = 3, the text "a.b-c" and a result of 1.
    for (int32_t i = at; i < length; ++i) {
        if (writable[i] != from) continue;
        writable[i] = to;
        ++replaced;
    }
    return replaced;
}

void CSTRING::MakeUpper() {
    // Only ASCII letters change, 'a' (0x61) becoming 'A' (0x41); bytes of 0x80 and above stay as
    // they are, so UTF-8 sequences survive.
    OPS::MapChars(word_, [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 0x20) : ch; });
}

void CSTRING::MakeLower() {
    OPS::MapChars(word_, [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 0x20) : ch; });
}

void CSTRING::TrimLeft() { OPS::TrimLeft(word_); }
void CSTRING::TrimRight() { OPS::TrimRight(word_); }

// --- Buffer access ---

char* CSTRING::GetBuffer(int32_t m) { return OPS::GetBuffer(word_, m); }
void CSTRING::ReleaseBuffer(int32_t newLength) { OPS::ReleaseBuffer(word_, newLength); }
char* CSTRING::PrepareBuffer(int32_t n) { return OPS::PrepareBuffer(word_, n); }
void CSTRING::Detach() { OPS::Detach(word_); }
void CSTRING::CopyLiteralToHeap(int32_t extra, int32_t minimum) { OPS::CopyLiteralToHeap(word_, extra, minimum); }
void CSTRING::ReserveExtra(int32_t n) { OPS::ReserveExtra(word_, n); }

// --- Numbers ---

bool CSTRING::ToInt(int32_t* out, int base) const {
    const char* text = GetText();
    // An empty text must be refused first: the conversion would stop at the terminator, which the
    // test of *end below takes for success.
    if (text[0] == 0) return false;
    const char* end = text;
    const int32_t value = strtol32(text, &end, base);
    // The whole text has to be a number: "12x" stops at the 'x' and fails, leaving *out untouched.
    if (*end != 0) return false;
    if (out != nullptr) *out = value;
    return true;
}

bool CSTRING::ToInt64(int64_t* out, int base) const {
    const char* text = GetText();
    if (text[0] == 0) return false;
    const char* end = text;
    const int64_t value = StrToInt64Signed(text, &end, base);
    // Same rule as in ToInt: "42 " fails because of its trailing blank.
    if (*end != 0) return false;
    if (out != nullptr) *out = value;
    return true;
}

// A text that does not convert gives 0, just as "0" does; a caller that must tell them apart needs
// ToInt.
int32_t CSTRING::ParseDecimal() const {
    int32_t value = 0;
    return ToInt(&value, 10) ? value : 0;
}

// --- Free functions ---

CSTRING ConcatCStrings(const CSTRING& a, const CSTRING& b) {
    return CSTRING::ConstructConcat(a.GetText(), a.GetLength(), b.GetText(), b.GetLength());
}

CSTRING ConcatCStringText(const CSTRING& a, const char* b) {
    // b must not be null, since strlen reads it unchecked.
    return CSTRING::ConstructConcat(a.GetText(), a.GetLength(), b, static_cast<int32_t>(std::strlen(b)));
}

// Orders by byte value, with case counting: "B" comes before "a". Two strings that differ only
// after an embedded 0 are equal as keys.
bool CStringLess::operator()(const CSTRING& a, const CSTRING& b) const {
    return std::strcmp(a.GetText(), b.GetText()) < 0;
}
