#include "basic/outside_path.h"

#include "basic/wide_path.h"

namespace {

template <typename CharT>
bool IsSeparator(CharT ch) {
    return ch == CharT('\\') || ch == CharT('/');
}

// The shared rules over the code units of either width; `rootedMark` tells
// whether the text starts with the section sign of a rooted path.
template <typename CharT>
bool IsSafeRelativeText(const CharT* text, int32_t length, bool rootedMark) {
    if (length == 0) return true;
    if (IsSeparator(text[0]) || rootedMark) return false;
    if (length >= 2 && text[1] == CharT(':')) return false;
    if (text[0] == CharT('%')) {
        for (int32_t i = 1; i < length; ++i) {
            if (text[i] == CharT('%')) return false;
        }
    }
    int32_t start = 0;
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && text[i] == CharT(0)) return false;
        if (i < length && !IsSeparator(text[i])) continue;
        if (i - start == 2 && text[start] == CharT('.') && text[start + 1] == CharT('.')) return false;
        start = i + 1;
    }
    return true;
}

}  // namespace

bool IsSafeRelativePath(const WSTRING& relative) {
    const char16_t* text = relative.GetText();
    return IsSafeRelativeText(text, relative.GetLength(), text[0] == u'\u00A7');
}

bool IsSafeRelativePath(const CSTRING& relative) {
    const char* text = relative.GetText();
    const int32_t length = relative.GetLength();
    // U+00A7 in UTF-8, or as a single Latin-1 byte.
    const bool rooted = static_cast<unsigned char>(text[0]) == 0xA7 ||
                        (length >= 2 && static_cast<unsigned char>(text[0]) == 0xC2 &&
                         static_cast<unsigned char>(text[1]) == 0xA7);
    return IsSafeRelativeText(text, length, rooted);
}

bool IsPathInside(const WSTRING& path, const WSTRING& root) {
    const WSTRING p = PathNormalizedCopy(path);
    const WSTRING r = PathNormalizedCopy(root);
    // The device root holds every rooted path.
    if (r.GetLength() == 1 && r.GetText()[0] == u'\\') return p.GetText()[0] == u'\\';
    return PathHasPrefix(p, r);
}

bool IsPathInside(const CSTRING& path, const CSTRING& root) {
    CSTRING p = path.SlashedCopy();
    CSTRING r = root.SlashedCopy();
    p.NormalizePath();
    r.NormalizePath();
    const char* pt = p.GetText();
    const char* rt = r.GetText();
    int32_t lp = p.GetLength();
    int32_t lr = r.GetLength();
    if (lr == 0) return pt[0] != '/' && !(lp >= 2 && pt[1] == ':');
    if (lr == 1 && rt[0] == '/') return pt[0] == '/';
    // Whole components, as PathHasPrefix compares wide paths.
    if (lp > 1 && pt[lp - 1] == '/') --lp;
    if (lr > 1 && rt[lr - 1] == '/') --lr;
    if (lp < lr) return false;
    for (int32_t i = 0; i < lr; ++i) {
        if (pt[i] != rt[i]) return false;
    }
    return lp == lr || pt[lr] == '/';
}

bool JoinOutsidePath(const WSTRING& root, const WSTRING& relative, WSTRING& out) {
    if (!IsSafeRelativePath(relative)) return false;
    WSTRING joined = PathCombine(root, relative);
    joined.NormalizePath();
    if (!IsPathInside(joined, root)) return false;
    out = joined;
    return true;
}

bool JoinOutsidePath(const CSTRING& root, const CSTRING& relative, CSTRING& out) {
    if (!IsSafeRelativePath(relative)) return false;
    CSTRING joined = CSTRING::CombinePath(root.SlashedCopy(), relative.SlashedCopy());
    joined.NormalizePath();
    if (!IsPathInside(joined, root)) return false;
    out = joined;
    return true;
}
