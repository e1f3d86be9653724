/*
 * Cuts, joins, cleans and compares paths purely as text, reading both '\' and '/' as separators
 * and writing '\'. NormalizePath rebuilds a path in a scratch string and stores it only when it
 * differs; a cheaper scan decides first whether the rebuild can be skipped. ComparePathsNoCase
 * uses the same scan to compare in place, so scan and rebuild have to agree on what counts as
 * clean. PathNoCaseKey folds with the same function as the comparison, and the two must change
 * together.
 */
#include "basic/wide_path.h"

#include "basic/string_format.h"
#include "basic/string_list.h"
#include "basic/text_convert.h"
#include "basic/wide_runtime.h"

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsSeparator(char16_t ch) { return ch == u'\\' || ch == u'/'; }

// Index of the last separator, or -1.
int32_t LastSeparator(const WSTRING& path) {
    const char16_t* text = path.GetText();
    for (int32_t i = path.GetLength() - 1; i >= 0; --i) {
        if (IsSeparator(text[i])) return i;
    }
    return -1;
}

bool EndsWithSeparator(const WSTRING& s) {
    const int32_t n = s.GetLength();
    return n > 0 && IsSeparator(s.GetText()[n - 1]);
}

bool StartsWithSeparator(const WSTRING& s) { return s.GetLength() > 0 && IsSeparator(s.GetText()[0]); }

// A separator as NormalizePath writes it: '/' reads as '\\'.
char16_t CleanSeparator(char16_t ch) { return ch == u'/' ? u'\\' : ch; }

// Whether NormalizePath(false) leaves the text as it is but for turning each
// '/' into '\\': no doubled separator, none at the end but the root's, no
// trailing "\\." segment.
bool IsCleanButForSlashes(const char16_t* text, int32_t length) {
    // A separator at index 0, or at index 1 after another one, belongs to the root and may stand
    // even at the end. Elsewhere it must follow a plain unit and not be last: in "a\\b" the one at
    // index 2 fails because index 1 is a separator too.
    const auto cleanSeparatorAt = [text, length](int32_t i) {
        const bool root = i == 0 || (i == 1 && IsSeparator(text[0]));
        return root || (!IsSeparator(text[i - 1]) && i != length - 1);
    };
    int32_t i = 0;
#if defined(__SSE2__)
    // Paths are checked over and over: eight units at a time, looking
    // closer only at the separators found.
    const __m128i backslash = _mm_set1_epi16(u'\\');
    const __m128i slash = _mm_set1_epi16(u'/');
    for (; i + 8 <= length; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i found = _mm_or_si128(_mm_cmpeq_epi16(units, backslash), _mm_cmpeq_epi16(units, slash));
        // Two bits per unit found.
        for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(found)); bits != 0; bits &= bits - 1) {
            // A separator at unit 3 of the block sets bits 6 and 7; the lowest, 6, halves to 3.
            if (!cleanSeparatorAt(i + __builtin_ctz(bits) / 2)) return false;
            // Drops the unit's first bit; the loop step drops its second, so each separator is
            // checked once.
            bits &= bits - 1;
        }
    }
#endif
    for (; i < length; ++i) {
        if (IsSeparator(text[i]) && !cleanSeparatorAt(i)) return false;
    }
    // The separator before a final dot is neither doubled nor last and passes the checks above, so
    // "a\." has to be caught here.
    return !(length >= 2 && IsSeparator(text[length - 2]) && text[length - 1] == u'.');
}

// Whether NormalizePath(false) leaves the text as it is. Most
// paths already are, and are then neither copied nor rebuilt.
bool IsCleanText(const char16_t* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == u'/') return false;
    }
    return IsCleanButForSlashes(text, length);
}

}  // namespace

// Copies the text with runs of separators reduced, strips trailing dot segments, then adds the
// separator if asked for. An empty path stays empty even with appendSeparator; "a//b" with it
// becomes "a\b\".
void WSTRING::NormalizePath(bool appendSeparator) {
    const int32_t length = GetLength();
    if (length == 0) return;
    const char16_t* text = GetText();
    if (IsCleanText(text, length) && (!appendSeparator || text[length - 1] == u'\\')) return;

    std::u16string out;
    out.reserve(static_cast<size_t>(length) + 1);
    int32_t i = 0;
    size_t rootEnd = 0;  // characters of the root written
    // The first separator is written ahead of the loop so that a run right behind it can add a
    // second: "\\\s" gives "\\s". In a relative path rootEnd stays 0, and out already holds text
    // when the first run is met.
    if (IsSeparator(text[0])) {
        out.push_back(u'\\');
        rootEnd = 1;
        i = 1;
    }
    while (i < length) {
        if (!IsSeparator(text[i])) {
            out.push_back(text[i++]);
            continue;
        }
        while (i < length && IsSeparator(text[i])) ++i;
        // A run keeps one '\' before more text, and right after the root so
        // that \\server\share keeps its two backslashes.
        if (i < length || out.size() == rootEnd) out.push_back(u'\\');
    }
    // Trailing "\." segments.
    for (;;) {
        // Stripping one segment can bare another: "a\.\." loses its last dot and becomes "a\.\",
        // which the second branch cuts to "a\". The backslash before the dot stays.
        const size_t n = out.size();
        if (n >= 2 && out[n - 2] == u'\\' && out[n - 1] == u'.') {
            out.pop_back();
        } else if (n >= 3 && out[n - 3] == u'\\' && out[n - 2] == u'.' && out[n - 1] == u'\\') {
            out.resize(n - 2);
        } else {
            break;
        }
    }
    // out is not empty here: the first unit was written, and the stripping above leaves at least a
    // backslash.
    if (appendSeparator && out.back() != u'\\') out.push_back(u'\\');

    // A text the first scan turned down can still come out the same, such as "a\" with
    // appendSeparator. The string is then left untouched.
    if (out.size() == static_cast<size_t>(length) && out.compare(0, out.size(), text, out.size()) == 0) return;
    AssignChars(out.data(), static_cast<int32_t>(out.size()));
}

// A drive letter and colon are enough, so "C:x" counts as absolute too.
bool WSTRING::IsAbsolutePath() const {
    const char16_t* text = GetText();
    if (text[0] == u'\\') return true;
    if (GetLength() < 2 || text[1] != u':') return false;
    const char16_t first = text[0];
    return (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
}

WSTRING PathGetDirectory(const WSTRING& path) {
    const int32_t last = LastSeparator(path);
    if (last < 0) return WSTRING();
    // A drive path loses its root separator as well: "C:\x" gives "C:".
    return path.Left(last == 0 ? 1 : last);
}

WSTRING PathGetFileName(const WSTRING& path) {
    const int32_t last = LastSeparator(path);
    if (last < 0) return path;
    return path.Tail(last + 1);
}

WSTRING PathGetExtension(const WSTRING& path) {
    const int32_t dot = path.ReverseFindChar(u'.');
    // A dot before the last separator belongs to a folder: in "a.b\c" the dot is at 1 and the
    // separator at 3, so there is no extension.
    if (dot < 0 || LastSeparator(path) > dot) return WSTRING();
    return path.Tail(dot + 1);
}

WSTRING PathGetFileTitle(const WSTRING& path) {
    // Cutting the folders off first keeps their dots out of the search: "v1.2\readme" gives
    // "readme", and "x\a.tar.gz" gives "a.tar".
    WSTRING name = PathGetFileName(path);
    const int32_t dot = name.ReverseFindChar(u'.');
    if (dot < 0) return name;
    return name.Left(dot);
}

void PathAppend(WSTRING& path, const WSTRING& partIn) {
    // A counted copy keeps the part's text alive when it is path itself.
    const WSTRING part = partIn;
    if (path.IsEmpty()) {
        path = part;
        return;
    }
    if (part.IsEmpty()) return;
    const bool pathEnds = EndsWithSeparator(path);
    const bool partStarts = StartsWithSeparator(part);
    if (pathEnds && partStarts) {
        // Drops one leading separator of the part: "a\" and "\b" join to "a\b".
        path.AppendChars(part.GetText() + 1, part.GetLength() - 1);
    } else if (pathEnds && path.GetLength() == 1 && part.IsAbsolutePath()) {
        // A part with a leading separator was handled above, so an absolute part here starts with
        // a drive letter. Appending it would give "\C:\x".
        path = part;
    } else if (!pathEnds && !partStarts) {
        path.AppendChar(u'\\');
        path.AppendChars(part.GetText(), part.GetLength());
    } else {
        // Exactly one side brings a separator, so the texts fit together as they are.
        path.AppendChars(part.GetText(), part.GetLength());
    }
}

WSTRING PathCombine(const WSTRING& a, const WSTRING& b) {
    if (a.IsEmpty()) return b;
    WSTRING result = a;
    PathAppend(result, b);
    return result;
}

WSTRING PathCombineText(const WSTRING& a, const char16_t* text) {
    return PathCombine(a, WSTRING::ConstructCopy(text));
}

WSTRING PathCombineUtf8(const WSTRING& a, const CSTRING& utf8Name) {
    return PathCombine(a, Utf8ToWString(utf8Name.GetText(), utf8Name.GetLength()));
}

WSTRING PathNormalizedCopy(const WSTRING& path) {
    WSTRING copy = path;
    copy.NormalizePath();
    return copy;
}

namespace {

// What ComparePathsNoCase reads of a path: the path itself when cleaning
// would only write '\\' for its '/', else its cleaned copy, kept in cleaned.
const char16_t* ComparedText(const WSTRING& path, WSTRING& cleaned) {
    // The returned pointer borrows from path or from cleaned, so both must outlive its use; that
    // is why the caller owns the cleaned strings.
    if (IsCleanButForSlashes(path.GetText(), path.GetLength())) return path.GetText();
    cleaned = PathNormalizedCopy(path);
    return cleaned.GetText();
}

}  // namespace

int ComparePathsNoCase(const WSTRING& a, const WSTRING& b) {
    WSTRING cleanedA, cleanedB;
    const char16_t* pa = ComparedText(a, cleanedA);
    const char16_t* pb = ComparedText(b, cleanedB);
    for (;; ++pa, ++pb) {
        // Mapping '/' to '\' before folding lets a path read in place match a cleaned copy: "A/b"
        // equals "a\B".
        const char16_t ca = towlower16(CleanSeparator(*pa));
        const char16_t cb = towlower16(CleanSeparator(*pb));
        // Also ends the loop when one path is shorter, as its zero unit differs from the other's
        // next unit: "a" against "a\b" gives 0 - 92 = -92.
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
}

WSTRING PathNoCaseKey(const WSTRING& path) {
    WSTRING key = PathNormalizedCopy(path);
    const char16_t* text = key.GetText();
    int32_t length = 0;
    while (length < key.GetLength() && text[length] != 0) ++length;
    // The key ends at the first zero unit because ComparePathsNoCase stops there; keeping the rest
    // would give different keys to paths that compare equal.
    std::u16string folded(text, static_cast<size_t>(length));
    bool changed = length != key.GetLength();
    for (char16_t& unit : folded) {
        const char16_t lower = towlower16(unit);
        changed = changed || lower != unit;
        unit = lower;
    }
    if (changed) key.AssignChars(folded.data(), static_cast<int32_t>(folded.size()));
    return key;
}

bool PathHasPrefix(const WSTRING& path, const WSTRING& prefix, WSTRING* rest) {
    if (prefix.IsEmpty()) {
        if (path.IsAbsolutePath()) return false;
        if (rest) *rest = path;
        return true;
    }
    int32_t lp = path.GetLength();
    int32_t lq = prefix.GetLength();
    // A lone separator is the whole root and is not shortened to nothing.
    if (lp > 1 && IsSeparator(path.GetText()[lp - 1])) --lp;
    if (lq > 1 && IsSeparator(prefix.GetText()[lq - 1])) --lq;
    if (lp < lq || wcsncmp16(path.GetText(), prefix.GetText(), static_cast<size_t>(lq)) != 0) return false;
    if (lp == lq) {
        if (rest) rest->Clear();
        return true;
    }
    // The match must end at a component boundary, or "ab" would count as lying inside "a".
    if (!IsSeparator(path.GetText()[lq])) return false;
    // The cut is made in the full path, not the shortened length: "a\b\" with prefix "a" leaves
    // "b\".
    if (rest) *rest = path.Tail(lq + 1);
    return true;
}

WSTRING MakeRootedPath(const WSTRING& root, const WSTRING& rest) {
    return FormatWString(u"\u00A7%s\u00A7%c%s", root.GetText(), u'\\', rest.GetText());
}

CSTRING WidePathToUtf8(const WSTRING& path) {
    CSTRING utf8 = WideToUtf8N(path.GetText(), path.GetLength());
    // Replacing after the conversion cannot damage a character, since the bytes of a multi-byte
    // UTF-8 sequence are all 0x80 or above.
    utf8.ReplaceChar('\\', '/');
    return utf8;
}

void PathSplit(const WSTRING& path, WSTRINGLIST& pieces) {
    pieces.Clear();
    pieces.Split(path.GetText(), u"\\/", 2, /*keepEmpty=*/true);
}

namespace {

// Looks closer only where two dots meet: whether a separator or an end
// lies on both sides of them.
template <typename CharT>
bool HasParentComponentIn(const CharT* text, int32_t length) {
    const auto separator = [](CharT ch) { return ch == CharT('\\') || ch == CharT('/'); };
    for (int32_t i = 0; i + 1 < length; ++i) {
        if constexpr (sizeof(CharT) == 1) {
            // Jumps to the next dot. The last character is left out of the search, as a dot there
            // has no partner and text[i + 1] would lie past the end.
            const void* dot = std::memchr(text + i, '.', static_cast<size_t>(length - 1 - i));
            if (dot == nullptr) return false;
            i = static_cast<int32_t>(static_cast<const CharT*>(dot) - text);
        } else if (text[i] != CharT('.')) {
            continue;
        }
        const bool dots = text[i + 1] == CharT('.');
        // In "a\..\b" the dots at 2 and 3 have separators at 1 and 4. In "..." neither pair
        // qualifies, because a third dot touches it.
        if (dots && (i == 0 || separator(text[i - 1])) && (i + 2 == length || separator(text[i + 2]))) return true;
    }
    return false;
}

}  // namespace

bool HasParentComponent(const char16_t* text, int32_t length) { return HasParentComponentIn(text, length); }

bool HasParentComponent(const char* text, int32_t length) { return HasParentComponentIn(text, length); }

bool HasParentComponent(const WSTRING& path) { return HasParentComponentIn(path.GetText(), path.GetLength()); }
