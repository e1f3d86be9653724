#include "filesys/dir_path.h"

#include "basic/outside_path.h"
#include "basic/text_convert.h"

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
    int32_t first = 0;
    while (first < length && IsSeparator(text[first])) ++first;
    if (first + 1 < length && IsAsciiLetter(text[first]) && text[first + 1] == CharT(':')) return false;
    int32_t start = 0;
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && !IsSeparator(text[i])) continue;
        if (i - start == 2 && text[start] == CharT('.') && text[start + 1] == CharT('.')) return false;
        start = i + 1;
    }
    return true;
}

}  // namespace

bool IsDirectoryRelativePath(const WSTRING& path) { return IsRelativeText(path.GetText(), path.GetLength()); }

bool IsDirectoryRelativePath(const CSTRING& path) {
    const char* text = path.GetText();
    const int32_t length = path.GetLength();
    if (!IsRelativeText(text, length)) return false;
    // The file layer decodes the bytes; overlong forms may decode to '.'.
    // ASCII text decodes to itself, already checked.
    for (int32_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return IsDirectoryRelativePath(Utf8ToWString(text, length));
    }
    return true;
}

bool JoinDirectoryPath(const CSTRING& base, const CSTRING& path, CSTRING& out) {
    if (!IsDirectoryRelativePath(path)) return false;
    CSTRING joined = CSTRING::CombinePath(base.SlashedCopy(), path.SlashedCopy());
    joined.NormalizePath();
    if (!base.IsEmpty() && !IsPathInside(joined, base)) return false;
    out = joined;
    return true;
}
