#include "basic/outside_path.h"

#include "basic/text_convert.h"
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
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == CharT(0)) return false;
    }
    return !HasParentComponent(text, length);
}

bool IsSafeWideText(const WSTRING& text) {
    return IsSafeRelativeText(text.GetText(), text.GetLength(), text.GetText()[0] == u'\u00A7');
}

// True when a multi-byte sequence of the UTF-8 decoder decodes to U+0000
// ("C0 80", or a three-byte lead followed by "80 80"): the decoded name
// would end there.
bool HasEncodedZero(const char* text, int32_t length) {
    for (int32_t i = 0; i + 1 < length; ++i) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const unsigned char next = static_cast<unsigned char>(text[i + 1]);
        if (lead == 0xC0 && next == 0x80) return true;
        if ((lead & 0xF0) >= 0xE0 && (lead & 0x0F) == 0 && next == 0x80 && i + 2 < length &&
            static_cast<unsigned char>(text[i + 2]) == 0x80) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The file system sees wide text without its markers, and narrow text
// decoded from UTF-8 (overlong forms included), so the check runs on those
// forms too: "." U+109F "." and "C0 AE C0 AE" both become "..".
bool IsSafeRelativePath(const WSTRING& relative) {
    return IsSafeWideText(relative) && IsSafeWideText(CopyWithoutMarkers(relative));
}

bool IsSafeRelativePath(const CSTRING& relative) {
    const char* text = relative.GetText();
    const int32_t length = relative.GetLength();
    // U+00A7 in UTF-8, or as a single Latin-1 byte.
    const bool rooted = static_cast<unsigned char>(text[0]) == 0xA7 ||
                        (length >= 2 && static_cast<unsigned char>(text[0]) == 0xC2 &&
                         static_cast<unsigned char>(text[1]) == 0xA7);
    return IsSafeRelativeText(text, length, rooted) && !HasEncodedZero(text, length) &&
           IsSafeRelativePath(Utf8ToWString(text, length));
}

namespace {

// Whether the cleaned path lies inside the cleaned root; restLength gets
// the length of what follows the root in it (0 for the root itself).
bool InsideRest(const WSTRING& path, const WSTRING& root, int32_t* restLength) {
    const WSTRING p = PathNormalizedCopy(path);
    const WSTRING r = PathNormalizedCopy(root);
    // What follows the root in the path, read in place.
    const char16_t* text = p.GetText();
    int32_t length = p.GetLength();
    if (r.GetLength() == 1 && r.GetText()[0] == u'\\') {
        // The device root holds every rooted path.
        if (text[0] != u'\\') return false;
        ++text, --length;
    } else if (!PathHasPrefix(p, r, nullptr)) {
        return false;
    } else if (!r.IsEmpty()) {
        const auto trimmed = [](const WSTRING& s) {
            const int32_t n = s.GetLength();
            return n > 1 && IsSeparator(s.GetText()[n - 1]) ? n - 1 : n;
        };
        const int32_t prefix = trimmed(r);
        if (trimmed(p) == prefix) {
            length = 0;
        } else {
            text += prefix + 1, length -= prefix + 1;
        }
    }
    *restLength = length;
    // Cleaning keeps ".." components: a path that climbs is not inside.
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] != TEXT_MARKER) continue;
        const WSTRING plain = CopyWithoutMarkers(WSTRING::ConstructFromChars(text, length));
        return !HasParentComponent(plain.GetText(), plain.GetLength());
    }
    return !HasParentComponent(text, length);
}

}  // namespace

bool IsPathInside(const WSTRING& path, const WSTRING& root) {
    int32_t restLength;
    return InsideRest(path, root, &restLength);
}

bool IsPathBelow(const WSTRING& path, const WSTRING& root) {
    int32_t restLength;
    return InsideRest(path, root, &restLength) && restLength > 0;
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
    // Cleaning keeps ".." components: a path that climbs is not inside.
    if (lr == 0) return pt[0] != '/' && !(lp >= 2 && pt[1] == ':') && !HasParentComponent(pt, lp);
    if (lr == 1 && rt[0] == '/') return pt[0] == '/' && !HasParentComponent(pt, lp);
    // Whole components, as PathHasPrefix compares wide paths.
    if (lp > 1 && pt[lp - 1] == '/') --lp;
    if (lr > 1 && rt[lr - 1] == '/') --lr;
    if (lp < lr) return false;
    for (int32_t i = 0; i < lr; ++i) {
        if (pt[i] != rt[i]) return false;
    }
    return (lp == lr || pt[lr] == '/') && !HasParentComponent(pt + lr, lp - lr);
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
