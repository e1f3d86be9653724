/*
 * Decides whether a path may be joined to a base folder. The text is checked first, as bytes and,
 * when it is not plain ASCII, once more as decoded text; the joined path is then normalized and
 * checked against the base.
 */
#include "filesys/dir_path.h"

#include "basic/outside_path.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"

#include <cstdint>
#include <cstring>

namespace {

template <typename CharT>
bool IsSeparator(CharT ch) {
    return ch == CharT('\\') || ch == CharT('/');
}

template <typename CharT>
bool IsAsciiLetter(CharT ch) {
    return (ch >= CharT('a') && ch <= CharT('z')) || (ch >= CharT('A') && ch <= CharT('Z'));
}

template <typename CharT>
bool IsRelativeText(const CharT* text, int32_t length) {
    // Leading separators are skipped first, so that "/C:/x" is refused just as "C:/x" is.
    int32_t first = 0;
    while (first < length && IsSeparator(text[first])) ++first;
    if (first + 1 < length && IsAsciiLetter(text[first]) && text[first + 1] == CharT(':')) return false;
    return !HasParentComponent(text, length);
}

// Whether a byte of the text has its high bit set, eight at a time.
bool HasNonAscii(const char* text, int32_t length) {
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        // The copy lets the word be loaded from any alignment; the mask keeps the top bit of each
        // of its eight bytes.
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        if (word & 0x8080808080808080u) return true;
    }
    for (; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
    }
    return false;
}

}  // namespace

bool IsDirectoryRelativePath(const WSTRING& path) { return IsRelativeText(path.GetText(), path.GetLength()); }

bool IsDirectoryRelativePath(const CSTRING& path) {
    const char* text = path.GetText();
    const int32_t length = path.GetLength();
    if (!IsRelativeText(text, length)) return false;
    // The file layer decodes the bytes; overlong forms may decode to '.'.
    // ASCII text decodes to itself, already checked.
    return !HasNonAscii(text, length) || IsDirectoryRelativePath(Utf8ToWString(text, length));
}

bool JoinDirectoryPath(const CSTRING& base, const CSTRING& path, CSTRING& out) {
    if (!IsDirectoryRelativePath(path)) return false;
    CSTRING joined = CSTRING::CombinePath(base.SlashedCopy(), path.SlashedCopy());
    joined.NormalizePath();
    // This must follow NormalizePath, since only the cleaned path shows where it ends up. An empty
    // base has no inside to test.
    if (!base.IsEmpty() && !IsPathInside(joined, base)) return false;
    // Set only after every check, so a refusal leaves the caller's value alone.
    out = joined;
    return true;
}
