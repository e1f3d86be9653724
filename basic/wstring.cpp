/*
 * Gives the counted 16-bit string its behaviour by passing its single member word_ to the shared
 * STRING_OPS routines and wrapping the words they return with FromWord. Code here that changes
 * units directly calls MakeWritable first and fetches the text pointer only afterwards.
 * Comparisons come in two kinds: those that go by length and treat a zero unit as ordinary text,
 * and those against plain zero-terminated text, which stop at a zero. The number methods accept a
 * text only when the parser has used all of it.
 */
#include "basic/kvstring.h"

#include <cstring>

#include "basic/char_case.h"
#include "basic/string_block.h"
#include "basic/text_convert.h"
#include "basic/wide_runtime.h"

namespace kvstring_detail {
const EMPTY_BLOCK_W g_emptyW = {0, 0, 0x7FFFFFFF, {0, 0}};
}  // namespace kvstring_detail

namespace {

using OPS = kvstring_detail::STRING_OPS<char16_t>;

// -1, 0 or 1 comparing a[0, na) and b[0, nb) by unsigned code units.
int CompareUnits(const char16_t* a, int32_t na, const char16_t* b, int32_t nb) {
    const int32_t n = na < nb ? na : nb;
    for (int32_t i = 0; i < n; ++i) {
        // Comparing units, not code points, puts a surrogate pair before U+E000 and above: U+1F600
        // starts with 0xD83D and so sorts before U+FF01.
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    // With the common part equal the shorter text comes first: "ab" against "abc" gives -1.
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

}  // namespace

// --- Views ---

WSTRING_REF::WSTRING_REF(const char16_t* zeroTerminated)
    : text(zeroTerminated ? zeroTerminated : u""), length(zeroTerminated ? OPS::Count(zeroTerminated) : 0) {}

// The view borrows the string's text without holding it, so the string must stay alive and
// unchanged while the view is used.
WSTRING_REF::WSTRING_REF(const WSTRING& s) : text(s.GetText()), length(s.GetLength()) {}

bool WSTRING_REF::EqualsCStr(const WSTRING_REF& counted, const char16_t* text) {
    // A null text counts as empty.
    if (text == nullptr) {
        return counted.length == 0;
    }
    int32_t i = 0;
    for (; i < counted.length; ++i) {
        // The zero test keeps the loop from running past the end of a shorter text. It also means
        // that a view with a zero unit inside equals no zero-terminated text.
        if (text[i] == 0 || text[i] != counted.text[i]) {
            return false;
        }
    }
    // The text must end where the view does: the view "ab" against "abc" finds 'c' here and fails.
    return text[i] == 0;
}

// --- Construction, assignment, release ---

WSTRING::WSTRING(const WSTRING& other) : word_(OPS::Share(other.word_)) {}

WSTRING& WSTRING::operator=(WSTRING&& other) noexcept {
    // Without this test a move onto itself would empty the string and release its own text.
    if (this != &other) {
        const uintptr_t old = word_;
        word_ = other.word_;
        // The source gives up its word and becomes an empty string, so the text has one owner and
        // is not released twice.
        other.word_ = EmptyWord();
        OPS::Release(old);
    }
    return *this;
}

WSTRING WSTRING::ConstructLiteral(const char16_t* text) { return FromWord(OPS::LiteralWord(text)); }
WSTRING WSTRING::ConstructCopy(const char16_t* text) { return FromWord(OPS::CopyWord(text)); }
WSTRING WSTRING::ConstructFromChars(const char16_t* text, int32_t n) { return FromWord(OPS::NewCopy(text, n)); }
WSTRING WSTRING::ConstructFilled(char16_t ch, int32_t n) { return FromWord(OPS::FilledWord(ch, n)); }
WSTRING WSTRING::ConstructBuffer(int32_t n) { return FromWord(OPS::BufferWord(n)); }
WSTRING WSTRING::ConstructConcat(const char16_t* a, int32_t na, const char16_t* b, int32_t nb) {
    return FromWord(OPS::ConcatWord(a, na, b, nb));
}
// Copies the units with NewCopy, where the copy constructor goes through Share.
WSTRING WSTRING::CloneText(const WSTRING& source) {
    return FromWord(OPS::NewCopy(source.GetText(), source.GetLength()));
}

void WSTRING::Assign(const WSTRING& source) { OPS::Assign(word_, source.word_); }
void WSTRING::AssignChars(const char16_t* text, int32_t n) { OPS::AssignChars(word_, text, n); }
void WSTRING::AssignCStr(const char16_t* text) { OPS::AssignCStr(word_, text); }
void WSTRING::AssignLiteral(const char16_t* text) { OPS::AssignLiteral(word_, text); }
void WSTRING::Clear() { OPS::Reset(word_); }
void WSTRING::ClearAndReserve(int32_t capacity) { OPS::ClearAndReserve(word_, capacity); }
// Does the same as Clear.
void WSTRING::Release() { OPS::Reset(word_); }

// --- Queries ---

int32_t WSTRING::GetLength() const { return OPS::Length(word_); }
bool WSTRING::IsEmpty() const { return OPS::IsEmpty(word_); }

// Reads both texts up to a zero, so units behind a zero inside this string do not count here,
// while Equals and Less take the full length. text is read at once and must not be null.
int WSTRING::Compare(const char16_t* text) const {
    const char16_t* own = GetText();
    for (;; ++own, ++text) {
        // Tested before the end check, so a text that ends early differs by its zero: "ab" against
        // "abc" gives -1.
        if (*own != *text) return *own < *text ? -1 : 1;
        if (*own == 0) return 0;
    }
}

int WSTRING::CompareNoCase(const char16_t* text) const { return WcsCompareNoCase(GetText(), text); }

bool WSTRING::Equals(const WSTRING& other) const {
    // Strings holding the same word are equal without reading their text.
    return word_ == other.word_ ||
           CompareUnits(GetText(), GetLength(), other.GetText(), other.GetLength()) == 0;
}

bool WSTRING::Less(const WSTRING& other) const {
    return CompareUnits(GetText(), GetLength(), other.GetText(), other.GetLength()) < 0;
}

bool WSTRING::StartsWith(const WSTRING_REF& view) const {
    // Compared by length, so a view holding a 0 character is compared whole.
    if (view.length <= 0) return true;
    // The length test comes first so that memcmp does not read past the end of this string. memcmp
    // counts bytes, hence the factor for the unit size.
    return GetLength() >= view.length &&
           std::memcmp(GetText(), view.text, static_cast<size_t>(view.length) * sizeof(*view.text)) == 0;
}

bool WSTRING::StartsWithCStr(const char16_t* text) const { return OPS::StartsWithCStr(word_, text); }

bool WSTRING::StartsWithNoCase(const char16_t* text, int32_t n) const {
    // A heap string that is too short fails by its length alone; other words go straight to the
    // comparison.
    if (OPS::IsHeap(word_) && GetLength() < n) return false;
    return WcsNCompareNoCase(GetText(), text, n < 0 ? 0 : n) == 0;
}

bool WSTRING::EndsWithCStr(const char16_t* text) const { return OPS::EndsWith(word_, text, OPS::Count(text)); }
bool WSTRING::EndsWith(const WSTRING_REF& view) const { return OPS::EndsWith(word_, view.text, view.length); }

// Multiplies by 31 and adds each unit, wrapping at 32 bits: "ab" gives 97 * 31 + 98 = 3105. It
// covers the full length, as Equals does, so equal strings have equal hashes, which hash
// containers rely on.
uint32_t WSTRING::Hash() const {
    uint32_t h = 0;
    const char16_t* text = GetText();
    const int32_t length = GetLength();
    for (int32_t i = 0; i < length; ++i) h = h * 31u + text[i];
    return h;
}

// --- Search ---

int32_t WSTRING::FindChar(char16_t ch, int32_t start) const { return OPS::FindChar(word_, ch, start); }
int32_t WSTRING::ReverseFindChar(char16_t ch) const { return OPS::ReverseFindChar(word_, ch); }
int32_t WSTRING::Find(const char16_t* pattern, int32_t start) const { return OPS::Find(word_, pattern, start); }

int32_t WSTRING::FindNoCase(const char16_t* pattern, int32_t start) const {
    const int32_t length = GetLength();
    // A start equal to the length is allowed; beyond it, or below 0, nothing is found.
    if (start < 0 || start > length) return -1;
    const int32_t pl = OPS::Count(pattern);
    // An empty pattern is reported at the end of the text, whatever start is: in "abc" the result
    // is 3.
    if (pl == 0) return length;
    const char16_t* text = GetText();
    // Stops where the pattern still fits: with 5 units and a pattern of 2 the last position tried
    // is 3. A pattern longer than the text gives no pass at all.
    for (int32_t i = start; i + pl <= length; ++i) {
        int32_t j = 0;
        while (j < pl && ToUpperChar(text[i + j]) == ToUpperChar(pattern[j])) ++j;
        if (j == pl) return i;
    }
    return -1;
}

int32_t WSTRING::FindFirstOf(const char16_t* set, int32_t start) const {
    return OPS::FindFirstOf(word_, set, start);
}

int32_t WSTRING::FindLastOf(const char16_t* set, int32_t start) const {
    const int32_t length = GetLength();
    if (length == 0 || set == nullptr || set[0] == 0) return -1;
    // Searches backwards from start. -1 or an index past the end means the last unit, while other
    // negative values find nothing.
    if (start == -1 || start >= length) {
        start = length - 1;
    } else if (start < 0) {
        return -1;
    }
    const char16_t* text = GetText();
    for (int32_t i = start; i >= 0; --i) {
        if (OPS::InSet(set, text[i])) return i;
    }
    return -1;
}

// --- Substrings ---

WSTRING WSTRING::Mid(int32_t start, int32_t count) const { return FromWord(OPS::Mid(word_, start, count)); }
WSTRING WSTRING::Left(int32_t count) const { return FromWord(OPS::Left(word_, count)); }
WSTRING WSTRING::Right(int32_t count) const { return FromWord(OPS::Right(word_, count)); }
WSTRING WSTRING::Tail(int32_t start) const { return FromWord(OPS::Tail(word_, start)); }
WSTRING WSTRING::PopToken(const char16_t* separators) { return FromWord(OPS::PopToken(word_, separators)); }

// --- Modification ---

void WSTRING::AppendChars(const char16_t* text, int32_t n) { OPS::AppendChars(word_, text, n); }

void WSTRING::AppendCStr(const char16_t* text) {
    // Null is tested before Count reads the text, and an empty text leaves the string as it is.
    if (text != nullptr && text[0] != 0) AppendChars(text, OPS::Count(text));
}

// Inserts by replacing an empty range at the front. Prepending a string to itself works because
// ReplaceRangeWithString holds a copy.
void WSTRING::Prepend(const WSTRING& s) { ReplaceRangeWithString(0, 0, s); }

void WSTRING::ReplaceRange(int32_t start, int32_t count, const char16_t* replacement, int32_t r) {
    OPS::ReplaceRange(word_, start, count, replacement, r);
}

void WSTRING::ReplaceRangeWithString(int32_t start, int32_t count, const WSTRING& s) {
    // A copy keeps the text alive when s is this string.
    const WSTRING keep(s);
    OPS::ReplaceRange(word_, start, count, keep.GetText(), keep.GetLength());
}

int32_t WSTRING::ReplaceAll(const char16_t* pattern, int32_t pl, const char16_t* replacement, int32_t rl,
                            int32_t start) {
    return OPS::ReplaceAll(word_, pattern, pl, replacement, rl, start);
}

void WSTRING::RemoveChar(char16_t ch) {
    const int32_t first = OPS::FindChar(word_, ch, 0);
    // Leaving before MakeWritable spares a string without the character any change.
    if (first < 0) return;
    OPS::MakeWritable(word_);
    // Fetched after MakeWritable, which may put the text elsewhere; the index found before still
    // holds.
    char16_t* text = OPS::Text(word_);
    const int32_t length = GetLength();
    // out does not pass i, so units are moved down before they could be overwritten. Removing 'b'
    // from "abcbd" starts at 1, writes 'c' to 1 and 'd' to 2, and ends with length 3.
    int32_t out = first;
    for (int32_t i = first; i < length; ++i) {
        if (text[i] != ch) text[out++] = text[i];
    }
    OPS::SetLength(word_, out);
}

void WSTRING::SetAt(int32_t index, char16_t ch) {
    // An index equal to the length is refused too, which protects the closing zero.
    if (index < 0 || index >= GetLength()) return;
    OPS::MakeWritable(word_);
    OPS::Text(word_)[index] = ch;
}

// Uses the tables of char_case.h, not towupper16 and towlower16, so a text folded here cannot
// stand in for a PathNoCaseKey key.
void WSTRING::MakeUpper() { OPS::MapChars(word_, ToUpperChar); }
void WSTRING::MakeLower() { OPS::MapChars(word_, ToLowerChar); }
void WSTRING::TrimLeft() { OPS::TrimLeft(word_); }
void WSTRING::TrimRight() { OPS::TrimRight(word_); }

// --- Buffer access ---

char16_t* WSTRING::GetBuffer(int32_t m) { return OPS::GetBuffer(word_, m); }
void WSTRING::ReleaseBuffer(int32_t newLength) { OPS::ReleaseBuffer(word_, newLength); }
char16_t* WSTRING::PrepareBuffer(int32_t n) { return OPS::PrepareBuffer(word_, n); }
void WSTRING::Detach() { OPS::Detach(word_); }
void WSTRING::CopyLiteralToHeap(int32_t extra, int32_t minimum) { OPS::CopyLiteralToHeap(word_, extra, minimum); }
void WSTRING::ReserveExtra(int32_t n) { OPS::ReserveExtra(word_, n); }
void WSTRING::Compact() { OPS::Compact(word_); }

// --- Numbers ---

bool WSTRING::ToInt(int32_t* out, int base) const {
    const char16_t* text = GetText();
    // wcstol16 leaves end at the start of an empty text, where the zero would pass the test below,
    // so an empty string is refused first.
    if (text[0] == 0) return false;
    const char16_t* end = text;
    // A value beyond 32 bits is clamped and still succeeds: "99999999999" gives 2147483647.
    const int32_t value = wcstol16(text, &end, base);
    // Leftover text means failure, so "12x" and "12 " are refused, and *out then keeps its old
    // value.
    if (*end != 0) return false;
    if (out != nullptr) *out = value;
    return true;
}

bool WSTRING::ToDouble(double* out) const {
    const char16_t* text = GetText();
    if (text[0] == 0) return false;
    const char16_t* end = text;
    const double value = wcstod16(text, &end);
    // As in ToInt, the whole text must be used. "1,5" fails whatever the locale, since the parser
    // takes '.' as the point.
    if (*end != 0) return false;
    if (out != nullptr) *out = value;
    return true;
}

int32_t WSTRING::ParseDecimal() const {
    int32_t value = 0;
    // Failure and a real zero look the same to the caller: "12x" gives 0, not 12. Base 10 makes
    // "010" ten.
    return ToInt(&value, 10) ? value : 0;
}

bool WSTRING::IsDecimalNumber() const {
    // Rows: states 0..3; columns: digit, '-', '.'.
    static const int8_t kNext[4][3] = {{1, 1, 2}, {1, 3, 2}, {2, 3, 3}, {3, 3, 3}};
    // State 0 is the start, 1 is before a point, 2 is after it and 3 is refusal. "-1.5" runs
    // through 1, 1, 2, 2 and passes; "1-2" runs through 1, 3, 3 and fails.
    int state = 0;
    const char16_t* text = GetText();
    const int32_t length = GetLength();
    for (int32_t i = 0; i < length; ++i) {
        const char16_t ch = text[i];
        if (ch >= u'0' && ch <= u'9') {
            state = kNext[state][0];
        } else if (ch == u'-') {
            state = kNext[state][1];
        } else if (ch == u'.') {
            state = kNext[state][2];
        }
    }
    // Row 3 leads back to itself, so one misplaced '-' or a second '.' decides the result whatever
    // follows.
    return state != 3;
}

// --- Free functions ---

WSTRING ConcatWStrings(const WSTRING& a, const WSTRING& b) {
    return WSTRING::ConstructConcat(a.GetText(), a.GetLength(), b.GetText(), b.GetLength());
}

WSTRING ConcatWStringText(const WSTRING& a, const char16_t* b) {
    return WSTRING::ConstructConcat(a.GetText(), a.GetLength(), b, OPS::Count(b));
}

WSTRING ConcatTextWString(const char16_t* a, const WSTRING& b) {
    return WSTRING::ConstructConcat(a, OPS::Count(a), b.GetText(), b.GetLength());
}

// Orders by unsigned units with case counting, so 'Z' comes before 'a'.
bool WStringLess::operator()(const WSTRING& a, const WSTRING& b) const { return a.Less(b); }
