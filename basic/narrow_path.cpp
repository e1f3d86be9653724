// Narrow (UTF-8) path operations of CSTRING: '/' is the only separator.

#include "basic/kvstring.h"
#include "basic/wide_path.h"

#include <cstring>
#include <string>

namespace {

bool EndsWithSlash(const CSTRING& s) {
    const int32_t n = s.GetLength();
    return n > 0 && s.GetText()[n - 1] == '/';
}

// Whether NormalizePath leaves the text as it is: no doubled '/' but the
// root's two, none at the end but the root's, no trailing "/." segment.
// Most paths already are, and are then neither copied nor rebuilt.
bool IsCleanText(const char* text, int32_t length) {
    // from may equal length after a root slash, as in "/"; the search then covers zero bytes and
    // finds nothing.
    const auto nextSlash = [text, length](int32_t from) {
        const void* found = std::memchr(text + from, '/', static_cast<size_t>(length - from));
        return found == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(found) - text);
    };
    for (int32_t i = nextSlash(0); i >= 0; i = nextSlash(i + 1)) {
        // A slash at index 1 counts as root only after another one, so "//a" is left alone while
        // "///a" and "a//b" are rebuilt.
        const bool root = i == 0 || (i == 1 && text[0] == '/');
        if (!root && (text[i - 1] == '/' || i == length - 1)) return false;
    }
    return !(length >= 2 && text[length - 2] == '/' && text[length - 1] == '.');
}

}  // namespace

// Rebuilds the text in two passes: the first collapses runs of slashes, the second strips "."
// segments from the end. "///a//b/" becomes "//a/b".
void CSTRING::NormalizePath() {
    const int32_t length = GetLength();
    if (length == 0) return;
    const char* text = GetText();
    if (IsCleanText(text, length)) return;

    std::string out;
    out.reserve(static_cast<size_t>(length));
    int32_t i = 0;
    size_t rootEnd = 0;
    if (text[0] == '/') {
        out.push_back('/');
        // The first slash is copied apart from the rest, so a run after it still yields one more
        // and a doubled root survives.
        rootEnd = 1;
        i = 1;
    }
    while (i < length) {
        if (text[i] != '/') {
            out.push_back(text[i++]);
            continue;
        }
        while (i < length && text[i] == '/') ++i;
        // A run at the end of the text is dropped unless only the root has been written: "a/"
        // becomes "a", but "///" becomes "//".
        if (i < length || out.size() == rootEnd) out.push_back('/');
    }
    // Repeats because removing one dot can expose another: "/a/./." loses its last dot, then "./",
    // and ends as "/a/". The slash before the dot stays.
    for (;;) {
        const size_t n = out.size();
        if (n >= 2 && out[n - 2] == '/' && out[n - 1] == '.') {
            out.pop_back();
        } else if (n >= 3 && out[n - 3] == '/' && out[n - 2] == '.' && out[n - 1] == '/') {
            out.resize(n - 2);
        } else {
            break;
        }
    }
    if (out.size() == static_cast<size_t>(length) && out.compare(0, out.size(), text, out.size()) == 0) return;
    AssignChars(out.data(), static_cast<int32_t>(out.size()));
}

void CSTRING::AppendPath(const CSTRING& partIn) {
    // A counted copy keeps the part's text alive when it is this string.
    const CSTRING part = partIn;
    // Only a part that becomes the whole path has its backslashes turned into slashes; the joining
    // branches below append it as it is.
    if (IsEmpty()) {
        *this = part.SlashedCopy();
        return;
    }
    if (part.IsEmpty()) return;
    const bool pathEnds = EndsWithSlash(*this);
    const bool partStarts = part.GetText()[0] == '/';
    // At most one slash is added or dropped at the joint: "a/" with "/b", "a" with "b" and "a"
    // with "/b" all give "a/b". A path that is just "/" gives way to a part such as "C:/x", which
    // would otherwise become "/C:/x".
    if (pathEnds && partStarts) {
        AppendChars(part.GetText() + 1, part.GetLength() - 1);
    } else if (pathEnds && GetLength() == 1 && part.IsAbsolutePath()) {
        *this = part.SlashedCopy();
    } else if (!pathEnds && !partStarts) {
        AppendChar('/');
        AppendChars(part.GetText(), part.GetLength());
    } else {
        AppendChars(part.GetText(), part.GetLength());
    }
}

CSTRING CSTRING::CombinePath(const CSTRING& a, const CSTRING& b) {
    // Returns b with its backslashes intact, which AppendPath on an empty path would convert;
    // CombinePathSlashed is the variant that converts them.
    if (a.IsEmpty()) return b;
    CSTRING result = a;
    result.AppendPath(b);
    return result;
}

CSTRING CSTRING::CombinePathSlashed(const CSTRING& a, const CSTRING& b) {
    if (a.IsEmpty()) return b.SlashedCopy();
    return CombinePath(a, b);
}

CSTRING CSTRING::CombineWidePath(const CSTRING& a, const WSTRING& wide) {
    if (a.IsEmpty()) return WidePathToUtf8(wide);
    CSTRING result = a;
    result.AppendPath(WidePathToUtf8(wide));
    return result;
}

CSTRING CSTRING::FileNamePart() const {
    const int32_t slash = ReverseFindChar('/');
    if (slash < 0) return *this;
    // A path ending in a slash has an empty name.
    return Tail(slash + 1);
}

CSTRING CSTRING::FileExtensionPart() const {
    // Searching the name alone keeps a dot in a directory from counting: "a.d/b" has no extension.
    // The last dot decides, so "x.tar.gz" gives "gz" here and "x.tar" as its title, while ".cfg"
    // gives "cfg" and an empty title.
    const CSTRING name = FileNamePart();
    const int32_t dot = name.ReverseFindChar('.');
    if (dot < 0) return CSTRING();
    return name.Tail(dot + 1);
}

CSTRING CSTRING::FileTitlePart() const {
    CSTRING name = FileNamePart();
    const int32_t dot = name.ReverseFindChar('.');
    if (dot < 0) return name;
    return name.Left(dot);
}

CSTRING CSTRING::DirectoryPart() const {
    const int32_t slash = ReverseFindChar('/');
    if (slash < 0) return CSTRING();
    // The slash is cut off except at the root: "/a/b" gives "/a", but "/a" gives "/" and not an
    // empty text.
    return Left(slash == 0 ? 1 : slash);
}

CSTRING CSTRING::SlashedCopy() const {
    CSTRING copy = *this;
    copy.ReplaceChar('\\', '/');
    return copy;
}

// True for a leading backslash or a drive letter with a colon, even "C:a" without a separator. A
// leading '/' does not count, so AppendPath joins such a part instead of letting it replace "/".
bool CSTRING::IsAbsolutePath() const {
    const char* text = GetText();
    if (text[0] == '\\') return true;
    if (GetLength() < 2 || text[1] != ':') return false;
    // ASCII letters only, whatever the process locale says of other bytes.
    const char first = text[0];
    return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
}
